/*
 * Follows the desktop's colour scheme and animation preference through the XDG desktop portal. The
 * constructor reads both settings once with blocking D-Bus calls, then subscribes to the portal's
 * SettingChanged signal. Its slot updates the cached value and emits changed(). A setting the
 * portal does not give keeps its default: light, and no answer on animations.
 */
#include "app/engine/desktop_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>

namespace pv {
namespace {
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");

// The portal's Read wraps the value in one more variant.
QVariant unwrap(QVariant v)
{
    // This is a loop because the value may be nested in more than one variant; a plain value ends
    // it at once.
    while (v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>())
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

std::optional<QVariant> readSetting(const QString& group, const QString& key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << group << key;
    // A short wait at start-up only; a missing portal answers at once with an error.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return unwrap(reply.arguments().first());
}
}  // namespace

PortalDesktopAppearance::PortalDesktopAppearance(QObject* parent) : DesktopAppearance(parent)
{
    read();
    QDBusConnection::sessionBus().connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                                          SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void PortalDesktopAppearance::read()
{
    // Each member changes only when the portal answered; otherwise it keeps its default.
    if (auto scheme = readSetting(kAppearance, QStringLiteral("color-scheme")))
        dark_ = darkFromColorScheme(scheme->toUInt());
    if (auto animations = readSetting(kInterfaceGroup, QStringLiteral("enable-animations")))
        animations_ = animations->toBool();
}

void PortalDesktopAppearance::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value)
{
    const QVariant v = unwrap(value.variant());
    // Changes to any other group or key are ignored and emit nothing.
    if (group == kAppearance && key == QLatin1String("color-scheme")) {
        dark_ = darkFromColorScheme(v.toUInt());
        emit changed();
    } else if (group == kInterfaceGroup && key == QLatin1String("enable-animations")) {
        animations_ = v.toBool();
        emit changed();
    }
}

}  // namespace pv
