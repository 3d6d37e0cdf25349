/*
 * Writes, detects and removes the desktop entry that starts the program at log-in. create()
 * resolves the folder, executable and profile from the environment. setEnabled() either writes the
 * entry through write() or deletes it, and isEnabled() only tests whether the file exists. The
 * static quoting helpers build the Exec value, and command() is also used for the link-handler
 * entry.
 */
#include "host/services/xdg_autostart.h"

#include "app/engine/debug_log.h"
#include "app/engine/profile.h"

#include <QSaveFile>
#include <QString>

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace pv {

XdgAutostart::XdgAutostart(std::filesystem::path autostartFolder, std::filesystem::path executable,
                           std::string profile)
    : folder_(std::move(autostartFolder)), executable_(std::move(executable)), profile_(std::move(profile))
{
}

std::unique_ptr<XdgAutostart> XdgAutostart::create()
{
    // Stays empty when neither variable is usable; the entry folder is then empty too, and write()
    // refuses.
    std::filesystem::path config;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is invalid and counts as unset.
    if (xdg && *xdg == '/')
        config = xdg;
    else if (home && *home)
        config = std::filesystem::path(home) / ".config";
    // A failed read leaves exe empty, which write() also refuses.
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return std::make_unique<XdgAutostart>(config.empty() ? config : config / "autostart", exe,
                                          Profile::name().toStdString());
}

std::optional<std::string> XdgAutostart::execLine(const std::string& executable)
{
    const std::optional<std::string> quoted = quotedExecutable(executable);
    if (!quoted) return std::nullopt;
    return *quoted + " --background";
}

std::optional<std::string> XdgAutostart::command(const std::string& executable, const std::string& profile)
{
    const std::optional<std::string> quoted = quotedExecutable(executable);
    // Without a profile the result is the bare executable. A profile must be a valid name and is
    // then written unquoted; for example, profile demo gives env PERAVIEW_PROFILE=demo followed by
    // the path.
    if (!quoted || profile.empty()) return quoted;
    if (!Profile::isValidName(QString::fromStdString(profile))) return std::nullopt;
    return "env PERAVIEW_PROFILE=" + profile + " " + *quoted;
}

std::optional<std::string> XdgAutostart::quotedExecutable(const std::string& executable)
{
    // A path without reserved characters goes unquoted: xdg-open outside a desktop environment runs
    // the Exec line without removing quotes. % starts a field code unless doubled.
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    // Unquoted form: /usr/bin/pv%x becomes /usr/bin/pv%%x. Any control character makes the path
    // unusable.
    if (executable.find_first_of(reserved) == std::string::npos) {
        std::string out;
        for (const char c : executable) {
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
            out += c;
            if (c == '%') out += '%';
        }
        return out;
    }
    // Inside a quoted Exec argument ", `, $ and \ take a backslash; the value itself is a desktop
    // entry string, where a backslash is written twice.
    std::string out = "\"";
    for (const char c : executable) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return std::nullopt;
        switch (c) {
            case '"':
            case '`':
            case '$':
                // The file gets two backslashes before the character: one escapes it inside the
                // quoted argument, and that backslash is itself doubled by desktop-entry string
                // escaping.
                out += "\\\\";
                out += c;
                break;
            case '\\':
                // Four backslashes, because the argument escape and the string escape each double
                // it.
                out += "\\\\\\\\";
                break;
            case '%':
                out += "%%";
                break;
            default:
                out += c;
        }
    }
    out += "\"";
    return out;
}

bool XdgAutostart::setEnabled(bool enabled)
{
    std::error_code ec;
    // The other entry name is removed on both enable and disable, whether or not it existed; ec is
    // reset by the next call that takes it.
    std::filesystem::remove(folder_ / "halcyonlink.desktop", ec);  // its result does not matter
    if (enabled) return write();
    // Disabling when no entry is present counts as success.
    std::filesystem::remove(entryPath(), ec);  // false without error when there was none
    if (ec) debugLog("autostart remove failed: " + ec.message());
    return !ec;
}

bool XdgAutostart::isEnabled()
{
    std::error_code ec;
    // Any error while reading the file's status counts as disabled.
    return std::filesystem::is_regular_file(entryPath(), ec);
}

bool XdgAutostart::write()
{
    // --background is appended to command() instead of going through execLine, so the profile
    // prefix is kept.
    std::optional<std::string> exec = command(executable_.string(), profile_);
    if (exec) *exec += " --background";
    if (folder_.empty() || executable_.empty() || !exec) {
        debugLog("autostart write failed: no usable folder or executable path");
        return false;
    }
    std::error_code ec;
    // Creates the autostart folder and any missing parents; a folder that already exists is not an
    // error.
    std::filesystem::create_directories(folder_, ec);
    if (ec) {
        debugLog("autostart write failed: " + ec.message());
        return false;
    }
    const std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Peraview\n"
        "Exec=" +
        *exec +
        "\n"
        "Terminal=false\n"
        "X-GNOME-Autostart-enabled=true\n";
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves any previous entry in place.
    QSaveFile file(QString::fromStdString(entryPath().string()));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
        !file.commit()) {
        debugLog("autostart write failed: " + file.errorString().toStdString());
        return false;
    }
    return true;
}

}  // namespace pv
