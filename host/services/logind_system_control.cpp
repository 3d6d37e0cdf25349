#include "host/services/logind_system_control.h"

#include "app/engine/clock.h"
#include "app/engine/debug_log.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QProcess>
#include <QVariant>

#include <unistd.h>

#include <fstream>

namespace pv {
namespace {

const QString service = QStringLiteral("org.freedesktop.login1");
const QString managerPath = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
constexpr int busTimeoutMs = 5000;

QDBusMessage managerCall(const QString& method, const QVariantList& arguments)
{
    QDBusMessage m = QDBusMessage::createMethodCall(service, managerPath, managerInterface, method);
    m.setArguments(arguments);
    return m;
}

}  // namespace

LogindSystemControl::LogindSystemControl(Clock& clock, Options options) : clock_(clock), o_(std::move(options)) {}

std::unique_ptr<LogindSystemControl> LogindSystemControl::create(Clock& clock)
{
    Options o;
    o.busCall = [](const QDBusMessage& message) {
        return QDBusConnection::systemBus().call(message, QDBus::Block, busTimeoutMs);
    };
    o.startProgram = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    o.sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    return std::make_unique<LogindSystemControl>(clock, std::move(o));
}

QDBusMessage LogindSystemControl::call(const QDBusMessage& message, const char* what)
{
    QDBusMessage reply = o_.busCall(message);
    if (reply.type() != QDBusMessage::ReplyMessage)
        debugLog(std::string("logind ") + what + " failed: " + reply.errorName().toStdString() + " " +
                 reply.errorMessage().toStdString());
    return reply;
}

void LogindSystemControl::lockSession()
{
    bool locked = false;
    if (!o_.sessionId.isEmpty()) {
        locked = call(managerCall(QStringLiteral("LockSession"), {o_.sessionId}), "LockSession").type() ==
                 QDBusMessage::ReplyMessage;
    } else {
        const QDBusMessage found =
            call(managerCall(QStringLiteral("GetSessionByPID"), {QVariant::fromValue(static_cast<uint>(::getpid()))}),
                 "GetSessionByPID");
        const QVariantList args = found.arguments();
        if (found.type() == QDBusMessage::ReplyMessage && !args.isEmpty()) {
            const QString path = args.first().value<QDBusObjectPath>().path();
            locked =
                call(QDBusMessage::createMethodCall(service, path, sessionInterface, QStringLiteral("Lock")), "Lock")
                    .type() == QDBusMessage::ReplyMessage;
        }
    }
    if (!locked && !o_.startProgram(QStringLiteral("xdg-screensaver"), {QStringLiteral("lock")}))
        debugLog("session lock failed: xdg-screensaver could not be started");
}

void LogindSystemControl::scheduleShutdown(const QString& type, std::chrono::seconds delay)
{
    // logind takes the moment on the realtime clock, in microseconds since the epoch.
    const auto when = static_cast<qulonglong>(clock_.now().microsecondsSinceEpoch() +
                                              std::chrono::duration_cast<std::chrono::microseconds>(delay).count());
    call(managerCall(QStringLiteral("ScheduleShutdown"), {type, QVariant::fromValue(when)}), "ScheduleShutdown");
}

void LogindSystemControl::powerOff(std::chrono::seconds delay)
{
    scheduleShutdown(QStringLiteral("poweroff"), delay);
}

void LogindSystemControl::reboot(std::chrono::seconds delay)
{
    scheduleShutdown(QStringLiteral("reboot"), delay);
}

void LogindSystemControl::rebootToSafeMode(std::chrono::seconds)
{
    debugLog("keyCombo reboot_safe ignored: no safe-mode restart on this system");
}

void LogindSystemControl::secureAttention()
{
    debugLog("keyCombo ctrl_alt_del ignored: no secure attention sequence on this system");
}

std::string LogindSystemControl::machineId()
{
    std::ifstream in(o_.machineIdFile);
    std::string id;
    if (!in || !std::getline(in, id)) return {};
    while (!id.empty() && (id.back() == '\r' || id.back() == ' ' || id.back() == '\t')) id.pop_back();
    return id;
}

}  // namespace pv
