#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QIcon>
#include <QObject>
#include <QString>

#include <string>
#include <vector>

namespace pv {

// One entry of the tray icon's menu. The key is its identity for the application.
struct TrayMenuItem {
    enum class Kind { normal, checkBox, separator };
    std::string key;
    Kind kind = Kind::normal;
    QString label;
    bool disabled = false;
    bool checked = false;

    bool operator==(const TrayMenuItem&) const = default;
};

// The tray facility: the program's icon in the desktop's notification area (StatusNotifierItem or
// XEmbed) with its context menu. Main thread only; calls never throw.
class TrayFacility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayFacility() override = default;

    // The desktop has a tray host now.
    virtual bool isAvailable() const = 0;
    // Shows the icon (once an icon is set).
    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setMenu(const std::vector<TrayMenuItem>& items) = 0;
    // Opens the menu at the pointer without raising the window.
    virtual void popUpMenu() = 0;
    // Removes the icon.
    virtual void destroy() = 0;

signals:
    void leftPressed();
    void rightPressed();
    void itemChosen(const QString& key);
};

}  // namespace pv
