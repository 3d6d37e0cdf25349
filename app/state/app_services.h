#pragma once

#include <QString>
#include <QStringList>

#include "app/protocol/ice_config.h"

#include <functional>
#include <memory>

namespace pv {

class AccountApi;
class LocalStore;
class AppLinks;
class BinaryMessenger;
class Clipboard;
class Clock;
class DataProtection;
class DeviceInfo;
class FileChooser;
class NotifyChannel;
class Preferences;
class RtcFactory;
class SecureStorage;
class SignalingConnection;
class TelemetryUpload;
class TrayFacility;
class WindowFacility;

// What the application controller is given by the program that runs it (the host program, or a
// test): the platform facilities and the outside connections. All of them outlive the controller.
struct AppServices {
    Clock& clock;
    Preferences& preferences;
    SecureStorage& secureStorage;
    DataProtection& dataProtection;
    BinaryMessenger& messenger;  // the two native channels
    SignalingConnection& signaling;
    RtcFactory& rtc;
    Clipboard& clipboard;
    WindowFacility& window;
    DeviceInfo& deviceInfo;
    AppLinks* appLinks = nullptr;  // none: no deep links
    NotifyChannel& notify;
    // Makes the account service's client on the controller's store; none: signed out for good.
    std::function<std::unique_ptr<AccountApi>(LocalStore&)> makeApi{};
    TelemetryUpload& telemetryUpload;
    QStringList webDomains{};
    IceConfig defaultIce{};  // before the service sent its own
    QString profile{};       // PERAVIEW_PROFILE, "" for the default installation
    FileChooser* fileChooser = nullptr;  // none: screens offer no file choosing
    TrayFacility* tray = nullptr;  // none: no tray icon (closing the window then quits)
};

}  // namespace pv
