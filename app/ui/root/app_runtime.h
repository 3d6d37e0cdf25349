#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "app/ui/root/app_platform.h"

#include <memory>

class QNetworkAccessManager;

namespace pv {

class AccountApi;
class AppController;
class PeraviewApp;
class RtcFactory;
class SignalingClient;
class TelemetryUpload;

// The application's entry point and what it keeps for the process's life: the service connections,
// the one AppController and the root view in the main window. Made by the host program once its
// window and facilities exist; the host then runs the event loop and calls shutdown() at the end.
class AppRuntime final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppRuntime)
public:
    // Reads "--background" (anywhere in the arguments), applies the window options, shows the window
    // unless in the background, builds the root view and starts the controller after the first frame.
    AppRuntime(const QStringList& arguments, AppPlatform platform, QObject* parent = nullptr);
    ~AppRuntime() override;

    bool background() const { return background_; }
    AppController& controller() { return *controller_; }
    PeraviewApp& root() { return *root_; }

    // Ends every session (hosted ones first, "ended_by_host"), waiting a moment so the other sides
    // hear it, then disposes the controller. Emits finished() at the end.
    QCoro::Task<> shutdown();

signals:
    // The application asks the host program to end (the window was closed, or Quit).
    void quitRequested();

private:
    void onCloseRequested();

    AppPlatform p_;
    bool background_ = false;
    std::unique_ptr<SignalingClient> signaling_;
    std::unique_ptr<RtcFactory> rtc_;
    std::unique_ptr<QNetworkAccessManager> network_;
    std::unique_ptr<TelemetryUpload> telemetry_;
    std::unique_ptr<AppController> controller_;
    PeraviewApp* root_;  // child of the window
};

// "--background" anywhere in the arguments.
bool startsInBackground(const QStringList& arguments);

}  // namespace pv
