#include "host/services/logind_system_control.h"

#include "app/engine/manual_clock.h"
#include "tests/support/engine/debug_log_capture.h"

#include <gtest/gtest.h>
#include <QDBusObjectPath>
#include <QTemporaryDir>

#include <unistd.h>

#include <fstream>

namespace pv {
namespace {

// Nothing here reaches a bus: the messages are recorded and answered by the test.
class LogindSystemControlTest : public ::testing::Test {
protected:
    LogindSystemControl make(QString sessionId, std::filesystem::path machineIdFile = "/nonexistent")
    {
        LogindSystemControl::Options o;
        o.busCall = [this](const QDBusMessage& m) {
            sent.push_back(m);
            return answer ? answer(m) : m.createReply();
        };
        o.startProgram = [this](const QString& program, const QStringList& args) {
            started.push_back(program + " " + args.join(' '));
            return true;
        };
        o.sessionId = std::move(sessionId);
        o.machineIdFile = std::move(machineIdFile);
        return LogindSystemControl(clock, std::move(o));
    }

    static QString describe(const QDBusMessage& m)
    {
        QStringList args;
        for (const QVariant& a : m.arguments()) {
            if (a.canConvert<QDBusObjectPath>() && a.userType() == qMetaTypeId<QDBusObjectPath>())
                args << a.value<QDBusObjectPath>().path();
            else
                args << QString::fromLatin1(a.typeName()) + ":" + a.toString();
        }
        return m.service() + " " + m.path() + " " + m.interface() + "." + m.member() + "(" + args.join(", ") + ")";
    }

    ManualClock clock{DateTime::fromMicrosecondsSinceEpoch(1'700'000'000'000'000)};
    std::vector<QDBusMessage> sent;
    std::function<QDBusMessage(const QDBusMessage&)> answer;
    QStringList started;
    DebugLogCapture log;
};

TEST_F(LogindSystemControlTest, LocksTheSessionNamedByTheEnvironment)
{
    make("c7").lockSession();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(describe(sent[0]),
              "org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.login1.Manager.LockSession(QString:c7)");
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(LogindSystemControlTest, WithoutASessionIdLocksTheSessionOfThisProcess)
{
    answer = [](const QDBusMessage& m) {
        if (m.member() == "GetSessionByPID")
            return m.createReply(QVariant::fromValue(QDBusObjectPath("/org/freedesktop/login1/session/_33")));
        return m.createReply();
    };
    make("").lockSession();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(
        describe(sent[0]),
        QString(
            "org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.login1.Manager.GetSessionByPID(uint:%1)")
            .arg(::getpid()));
    EXPECT_EQ(describe(sent[1]),
              "org.freedesktop.login1 /org/freedesktop/login1/session/_33 org.freedesktop.login1.Session.Lock()");
    EXPECT_TRUE(started.isEmpty());
}

TEST_F(LogindSystemControlTest, FallsBackToTheScreensaverWhenLogindRefuses)
{
    answer = [](const QDBusMessage& m) {
        return m.createErrorReply("org.freedesktop.DBus.Error.ServiceUnknown", "no logind");
    };
    make("c7").lockSession();
    make("").lockSession();
    EXPECT_EQ(started, (QStringList{"xdg-screensaver lock", "xdg-screensaver lock"}));
    EXPECT_EQ(log.lines.front(), "logind LockSession failed: org.freedesktop.DBus.Error.ServiceUnknown no logind");
}

TEST_F(LogindSystemControlTest, PowerCommandsAreScheduledWithLogindAfterTheDelay)
{
    LogindSystemControl control = make("c7");
    control.powerOff(std::chrono::seconds(5));
    control.reboot(std::chrono::seconds(5));
    ASSERT_EQ(sent.size(), 2u);
    const QString manager = "org.freedesktop.login1 /org/freedesktop/login1 org.freedesktop.login1.Manager.";
    EXPECT_EQ(describe(sent[0]), manager + "ScheduleShutdown(QString:poweroff, qulonglong:1700000005000000)");
    EXPECT_EQ(describe(sent[1]), manager + "ScheduleShutdown(QString:reboot, qulonglong:1700000005000000)");

    // No equivalent: logged, nothing sent or started.
    control.rebootToSafeMode(std::chrono::seconds(5));
    control.secureAttention();
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"keyCombo reboot_safe ignored: no safe-mode restart on this system",
                                        "keyCombo ctrl_alt_del ignored: no secure attention sequence on this system"}));
}

TEST_F(LogindSystemControlTest, MachineIdIsTheFirstLineOfTheFileOrEmpty)
{
    QTemporaryDir dir;
    const std::filesystem::path file = dir.path().toStdString() + "/machine-id";
    std::ofstream(file) << "4c0ffee0123456789abcdef012345678\n";
    EXPECT_EQ(make("", file).machineId(), "4c0ffee0123456789abcdef012345678");
    EXPECT_EQ(make("", dir.path().toStdString() + "/missing").machineId(), "");
}

}  // namespace
}  // namespace pv
