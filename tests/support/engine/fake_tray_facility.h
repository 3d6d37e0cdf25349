/*
 * Fakes the tray as plain public fields that the overrides set: the icon only flips shown, setMenu
 * stores the items and counts calls, and popUpMenu counts. Tests inspect the stored menu by key
 * and send the signals a real tray would emit through choose and pressLeft.
 */
#pragma once

#include "app/engine/tray_facility.h"

#include <string>
#include <vector>

namespace pv {

// A tray without a desktop: keeps the icon's state and the last menu, and lets a test click.
class FakeTrayFacility final : public TrayFacility {
public:
    bool isAvailable() const override { return available; }
    void setIcon(const QIcon&) override { shown = true; }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setMenu(const std::vector<TrayMenuItem>& items) override
    {
        menu = items;
        ++menuSets;
    }
    void popUpMenu() override { ++popUps; }
    void destroy() override { shown = false; }

    // Returns the first item with that key, or nullptr. The pointer goes into menu and becomes
    // invalid at the next setMenu.
    const TrayMenuItem* item(const std::string& key) const
    {
        for (const TrayMenuItem& i : menu)
            if (i.key == key) return &i;
        return nullptr;
    }
    std::vector<std::string> keys() const
    {
        std::vector<std::string> out;
        // Separators are listed as "-" so a test can compare the whole menu layout.
        for (const TrayMenuItem& i : menu) out.push_back(i.kind == TrayMenuItem::Kind::separator ? "-" : i.key);
        return out;
    }
    // Emits itemChosen even for a key that is not in the current menu.
    void choose(const std::string& key) { emit itemChosen(QString::fromStdString(key)); }
    void pressLeft() { emit leftPressed(); }

    bool available = true;
    bool shown = false;
    QString toolTip;
    std::vector<TrayMenuItem> menu;
    int menuSets = 0;
    int popUps = 0;
};

}  // namespace pv
