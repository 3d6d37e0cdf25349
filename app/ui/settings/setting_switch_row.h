#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QWidget>

#include <functional>

namespace pv {

class PvSwitch;
class PvText;

// One setting: its title, an optional explanation under it, and a switch at the end. setValue()
// shows a stored value without calling back; only the user's toggle calls onToggled.
class SettingSwitchRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingSwitchRow)
public:
    explicit SettingSwitchRow(std::function<void(bool)> onToggled, QWidget* parent = nullptr);

    void setTexts(const QString& title, const QString& subtitle = {});
    void setValue(bool on);
    bool value() const;
    void setSwitchEnabled(bool enabled);
    PvSwitch* toggle() const { return switch_; }
    PvText* subtitle() const { return subtitle_; }

private:
    PvText* title_;
    PvText* subtitle_;
    PvSwitch* switch_;
};

}  // namespace pv
