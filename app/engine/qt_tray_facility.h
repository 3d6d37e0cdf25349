#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QMenu>
#include <QSystemTrayIcon>

#include "app/engine/tray_facility.h"

#include <memory>

namespace pv {

// The tray facility on QSystemTrayIcon: Qt picks StatusNotifierItem over D-Bus where the desktop
// offers it and an XEmbed icon otherwise. The icon is made on the first setIcon().
class QtTrayFacility final : public TrayFacility {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QtTrayFacility)
public:
    explicit QtTrayFacility(QObject* parent = nullptr);
    ~QtTrayFacility() override;

    bool isAvailable() const override;
    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setMenu(const std::vector<TrayMenuItem>& items) override;
    void popUpMenu() override;
    void destroy() override;

private:
    void ensureIcon();

    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::vector<TrayMenuItem> items_;
    QString toolTip_;
};

}  // namespace pv
