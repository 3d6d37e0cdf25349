/*
 * Sends Notify and CloseNotification calls of the desktop notification service on the session bus
 * without waiting: showIncoming records the id the service returns once the reply arrives, and
 * cancelIncoming closes that id and clears it.
 */
#include "app/services/desktop/dbus_notify_channel.h"

#include "app/engine/debug_log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

namespace pv {
namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
}  // namespace

DbusNotifyChannel::DbusNotifyChannel(QObject* parent) : QObject(parent) {}

void DbusNotifyChannel::showIncoming(const QString& title, const QString& text)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(2));  // critical: stays until answered
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("peraview"));
    // Notify's arguments in order: app name, the id to replace (shownId_, 0 for a new
    // notification), icon, summary, body, no actions, hints, and -1 for the service's default
    // timeout.
    call << QStringLiteral("Peraview") << shownId_ << QStringLiteral("peraview") << title << text << QStringList()
         << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    // The QPointer lets the reply handler skip storing the id when this object is gone.
    QPointer<DbusNotifyChannel> self(this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<quint32> reply = *w;
        if (reply.isError())
            debugLog("notification failed: " + reply.error().message().toStdString());
        else if (self)
            self->shownId_ = reply.value();
        w->deleteLater();
    });
}

void DbusNotifyChannel::cancelIncoming()
{
    if (shownId_ == 0) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The id is cleared before the bus check, so a repeated cancel does nothing and the next show
    // starts a new notification.
    const quint32 id = shownId_;
    shownId_ = 0;
    if (!bus.isConnected()) return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << id;
    bus.asyncCall(call);
}

}  // namespace pv
