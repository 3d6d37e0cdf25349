// peraview: the program. One process per user profile: a second start hands its arguments to the
// running one and ends. Opens the main window (hidden with "--background"), serves the native
// channels com.peraview/input and com.peraview/app, then runs the application.
#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include "app/engine/binary_messenger.h"
#include "app/engine/clock.h"
#include "app/engine/config_folder.h"
#include "app/engine/desktop_appearance.h"
#include "app/engine/file_preferences.h"
#include "app/services/store/key_file_data_protection.h"
#include "app/engine/keychain_secure_storage.h"
#include "app/engine/profile.h"
#include "app/engine/qt_clipboard.h"
#include "app/engine/qt_device_info.h"
#include "app/engine/qt_file_chooser.h"
#include "app/engine/qt_tray_facility.h"
#include "app/engine/qt_window_facility.h"
#include "app/services/desktop/dbus_notify_channel.h"
#include "app/state/app_controller.h"
#include "app/ui/root/app_runtime.h"
#include "host/program/app_icon.h"
#include "host/program/single_instance.h"
#include "host/services/app_channel_service.h"
#include "host/services/host_platform.h"
#include "host/services/input_channel_service.h"
#include "host/services/xdg_scheme_handler.h"

namespace {

// Self-pipe for signals: the handler writes one byte to end 1, and a socket notifier on end 0
// turns that byte into a call in the event loop. Both ends are -1 until socketpair succeeds.
int signalPipe[2] = {-1, -1};

// Runs in signal context, so it only writes one byte; the result is ignored because nothing more
// can be done there.
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &c, 1);
}

bool hasDisplay()
{
    // Any one of these three variables counts as a display; their values are not checked.
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

}  // namespace

int main(int argc, char** argv)
{
    // The profile is loaded before anything else, because the socket name and the suffixed
    // keychain name below depend on it; a failure ends with status 2.
    if (const auto error = pv::Profile::loadFromEnvironment()) {
        std::fprintf(stderr, "peraview: %s\n", qPrintable(*error));
        return 2;
    }
    if (!hasDisplay()) {
        std::fprintf(stderr, "peraview: no display (DISPLAY is not set)\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("peraview"));
    QApplication::setApplicationDisplayName(QStringLiteral("Peraview"));
    QApplication::setApplicationVersion(QStringLiteral(PV_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("peraview"));
    // Closing the window does not end the program; only the quit path below does.
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = app.arguments().mid(1);
    const QString profile = pv::Profile::name();

    pv::SingleInstance instance(pv::SingleInstance::serverName(profile), arguments);
    // Failing to listen means another instance holds the lock. This start then forwards its
    // arguments and exits with 0 once they are acknowledged, or with 1 when the running one does
    // not answer in time.
    if (!instance.listen()) {
        if (pv::SingleInstance::forward(pv::SingleInstance::serverName(profile), arguments)) return 0;
        std::fprintf(stderr, "peraview: another instance runs but does not answer\n");
        return 1;
    }

    auto* window = new QWidget();
    window->setObjectName(QStringLiteral("peraviewWindow"));
    window->setWindowTitle(QStringLiteral("Peraview"));
    window->setWindowIcon(pv::appIcon());
    window->resize(1040, 700);
    window->setMinimumSize(960, 620);
    // winId() makes the native window exist now; a zero id means it could not be made, and the
    // program stops before anything is built on it.
    if (!window->winId()) {
        std::fprintf(stderr, "peraview: the window cannot be made\n");
        delete window;
        return 1;
    }
    QApplication::setWindowIcon(window->windowIcon());

    pv::Clock& clock = pv::Clock::system();
    const std::filesystem::path config = pv::configFolder();
    std::error_code ec;
    // Passing ec keeps a failure from throwing; the error is not checked, and the files inside the
    // folder are opened regardless.
    std::filesystem::create_directories(config, ec);
    pv::FilePreferences preferences(pv::FilePreferences::fileIn(config));
    pv::KeychainSecureStorage secure(clock, pv::Profile::suffixed(QStringLiteral("peraview")));
    pv::KeyFileDataProtection protection(pv::KeyFileDataProtection::fileIn(config));
    pv::QtClipboard clipboard;
    pv::QtDeviceInfo deviceInfo;
    pv::DbusNotifyChannel notify;
    pv::PortalDesktopAppearance appearance;
    pv::QtWindowFacility windowFacility(window);
    pv::QtFileChooser fileChooser;
    pv::QtTrayFacility tray;

    pv::BinaryMessenger messenger;
    // The platform supplies the backends that the two channel services borrow. It is declared
    // before them, so it is destroyed after them.
    pv::HostPlatform platform = pv::HostPlatform::create(clock);
    pv::InputChannelService inputService(
        messenger, {*platform.input, *platform.screens, platform.cursor.get(), *platform.privacy,
                    *platform.inputBlocker, *platform.system});
    pv::AppChannelService appService(messenger, *platform.autostart);

    // The runtime lives in this block so that it is destroyed before the window is deleted below.
    int rc = 0;
    {
        pv::AppRuntime runtime(arguments,
                               pv::AppPlatform{window, windowFacility, clock, preferences, secure, protection,
                                               clipboard, deviceInfo, &instance, notify, appearance, messenger,
                                               *platform.screens, profile, &fileChooser, &tray});
        QObject::connect(&instance, &pv::SingleInstance::activationRequested, &runtime,
                         [&runtime] { runtime.controller().bringToFront(); });
        // peraview:// links open this program; written once the window is up, and only when changed.
        QTimer::singleShot(500, &runtime, [] { pv::XdgSchemeHandler::create()->install(); });

        // quitting keeps a second request, from the runtime or from a signal, from starting the
        // shutdown twice.
        bool quitting = false;
        auto quit = [&runtime, &quitting] {
            if (quitting) return;
            quitting = true;
            // The coroutine is started and not awaited; once the runtime's shutdown completes it
            // ends the event loop, and exec() returns 0.
            [](pv::AppRuntime* r) -> QCoro::Task<> {
                QPointer<pv::AppRuntime> guard(r);
                co_await r->shutdown();
                // Not quit(): that asks every window to close first, and ours refuses (prevent-close).
                QCoreApplication::exit(0);
            }(&runtime);
        };
        QObject::connect(&runtime, &pv::AppRuntime::quitRequested, &app, quit);

        // SIGTERM and SIGINT end the program like Quit.
        std::unique_ptr<QSocketNotifier> signalNotifier;
        // If socketpair fails, the program runs without these handlers and SIGTERM and SIGINT keep
        // their default action.
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) == 0) {
            signalNotifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
            QObject::connect(signalNotifier.get(), &QSocketNotifier::activated, &app, [quit] {
                char c;
                // Reads the byte back so that the notifier does not fire again for the same
                // signal.
                [[maybe_unused]] const auto n = ::read(signalPipe[0], &c, 1);
                quit();
            });
            // The handlers are installed only once the pair exists, so they never write to a
            // descriptor of -1.
            std::signal(SIGTERM, onSignal);
            std::signal(SIGINT, onSignal);
        }
        rc = QApplication::exec();
        // Once the loop has ended, the controller is disposed while the runtime and the services
        // it uses are still alive.
        runtime.controller().dispose();
    }
    // The window is deleted only after the runtime that used it is gone.
    delete window;
    return rc;
}
