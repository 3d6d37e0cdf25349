/*
 * Fills device details from Qt's system information. The machine ID is tagged with the profile
 * name, and numericVersion() cuts the kernel version down to its numeric prefix.
 */
#include "app/engine/qt_device_info.h"

#include "app/engine/profile.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <cctype>

namespace pv {

std::optional<DeviceDetails> QtDeviceInfo::details()
{
    DeviceDetails d;
    d.computerName = QSysInfo::machineHostName().toStdString();
    d.osVersion = numericVersion(QSysInfo::kernelVersion().toStdString());
    d.machineId = QString::fromLatin1(QSysInfo::machineUniqueId()).toStdString();
    // An empty machine ID stays empty; otherwise "abc" under the profile "work" becomes
    // "abc:work".
    if (!d.machineId.empty() && !Profile::name().isEmpty()) d.machineId += ":" + Profile::name().toStdString();
    return d;
}

std::optional<std::string> QtDeviceInfo::appVersion()
{
    const QString v = QCoreApplication::applicationVersion();
    if (v.isEmpty()) return std::nullopt;
    return v.toStdString();
}

std::string QtDeviceInfo::numericVersion(const std::string& text)
{
    std::string out;
    int fields = 0;
    std::size_t i = 0;
    while (i < text.size() && fields < 3) {
        std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        // Stops at the first field that does not start with a digit, so "rc1" gives "".
        if (i == start) break;
        if (!out.empty()) out += '.';
        out += text.substr(start, i - start);
        ++fields;
        // After "6.1.0" the '-' ends the loop. A trailing dot, as in "6.", is skipped, and the
        // next pass finds no digit, giving "6".
        if (i < text.size() && text[i] == '.') ++i;
        else break;
    }
    return out;
}

}  // namespace pv
