#include "app/engine/qt_tray_facility.h"

namespace pv {

QtTrayFacility::QtTrayFacility(QObject* parent) : TrayFacility(parent), menu_(std::make_unique<QMenu>()) {}

QtTrayFacility::~QtTrayFacility() { destroy(); }

bool QtTrayFacility::isAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void QtTrayFacility::ensureIcon()
{
    if (icon_) return;
    icon_ = std::make_unique<QSystemTrayIcon>();
    icon_->setContextMenu(menu_.get());
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) emit leftPressed();
        if (reason == QSystemTrayIcon::Context) emit rightPressed();
    });
}

void QtTrayFacility::setIcon(const QIcon& icon)
{
    ensureIcon();
    icon_->setIcon(icon);
    icon_->setToolTip(toolTip_);
    icon_->show();
}

void QtTrayFacility::setToolTip(const QString& text)
{
    toolTip_ = text;
    if (icon_) icon_->setToolTip(text);
}

void QtTrayFacility::setMenu(const std::vector<TrayMenuItem>& items)
{
    // Rebuilding an open menu would close it under the user's pointer: only when something changed.
    if (items == items_) return;
    items_ = items;
    menu_->clear();
    for (const TrayMenuItem& item : items) {
        if (item.kind == TrayMenuItem::Kind::separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(item.label);
        action->setObjectName(QString::fromStdString(item.key));
        action->setEnabled(!item.disabled);
        if (item.kind == TrayMenuItem::Kind::checkBox) {
            action->setCheckable(true);
            action->setChecked(item.checked);
        }
        const QString key = QString::fromStdString(item.key);
        connect(action, &QAction::triggered, this, [this, key] { emit itemChosen(key); });
    }
}

void QtTrayFacility::popUpMenu()
{
    // The icon carries its context menu: the tray host (XEmbed or StatusNotifierItem) opens it on the
    // right click itself, and a second menu of our own would stack on it.
}

void QtTrayFacility::destroy()
{
    if (!icon_) return;
    icon_->hide();
    icon_.reset();
}

}  // namespace pv
