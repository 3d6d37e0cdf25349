#pragma once

#include "host/services/system_control.h"

#include <QDBusMessage>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>

namespace pv {

class Clock;

// Session lock and power commands through systemd-logind on the system bus; the machine
// identifier from /etc/machine-id.
// - lockSession: Manager.LockSession(the session of XDG_SESSION_ID), or, without that variable,
//   Session.Lock() on the session logind finds for this process; when logind refuses or is absent,
//   the program "xdg-screensaver lock".
// - powerOff/reboot: Manager.ScheduleShutdown("poweroff"/"reboot", now + delay), so the command
//   stands even if this process ends meanwhile.
// - rebootToSafeMode and secureAttention have no equivalent here: logged, nothing else.
// Calls block until logind answers (bounded by the bus timeout). Main thread only.
class LogindSystemControl final : public SystemControl {
public:
    // Sends one message on the system bus and returns the reply (an error message on failure).
    using BusCall = std::function<QDBusMessage(const QDBusMessage& message)>;
    // Starts a program without waiting for it; false when it could not be started.
    using ProgramStarter = std::function<bool(const QString& program, const QStringList& arguments)>;

    struct Options {
        BusCall busCall;
        ProgramStarter startProgram;
        QString sessionId;  // the logind session of this process, "" when unknown
        std::filesystem::path machineIdFile = "/etc/machine-id";
    };

    LogindSystemControl(Clock& clock, Options options);

    // The real system bus, QProcess and $XDG_SESSION_ID.
    static std::unique_ptr<LogindSystemControl> create(Clock& clock);

    void lockSession() override;
    void powerOff(std::chrono::seconds delay) override;
    void reboot(std::chrono::seconds delay) override;
    void rebootToSafeMode(std::chrono::seconds delay) override;
    void secureAttention() override;
    std::string machineId() override;

private:
    void scheduleShutdown(const QString& type, std::chrono::seconds delay);
    QDBusMessage call(const QDBusMessage& message, const char* what);

    Clock& clock_;
    Options o_;
};

}  // namespace pv
