#pragma once

#include <QString>

namespace pv {

class AppLinks;
class BinaryMessenger;
class Clipboard;
class Clock;
class DataProtection;
class DesktopAppearance;
class DesktopSources;
class DeviceInfo;
class FileChooser;
class NotifyChannel;
class Preferences;
class SecureStorage;
class TrayFacility;
class WindowFacility;

// What the host program hands the application's entry point: the main window and the platform
// facilities, all made and owned by the host program and alive until the application has ended.
struct AppPlatform {
    class QWidget* window;  // the main window; the application fills it
    WindowFacility& windowFacility;
    Clock& clock;
    Preferences& preferences;
    SecureStorage& secureStorage;
    DataProtection& dataProtection;
    Clipboard& clipboard;
    DeviceInfo& deviceInfo;
    AppLinks* appLinks;  // may be null
    NotifyChannel& notify;
    DesktopAppearance& appearance;
    BinaryMessenger& messenger;  // com.peraview/input and com.peraview/app are served on it
    DesktopSources& desktopSources;  // the screens a host session can capture
    QString profile;
    FileChooser* fileChooser = nullptr;
    TrayFacility* tray = nullptr;  // none: no tray icon
};

}  // namespace pv
