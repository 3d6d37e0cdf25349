#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QWidget>

class QComboBox;
class QLineEdit;

namespace pv {

class AccountSection;
class AppController;
class ConnectionLogCard;
class PvAvatar;
class PvCard;
class PvText;
class SecurityCard;
class SettingSwitchRow;

// The fourth destination: every setting, applied at once (no save button), in the cards Profile,
// Account, Security, Background and startup, Connection log and About. Watches the controller.
class SettingsScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsScreen)
public:
    explicit SettingsScreen(AppController& controller, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    PvAvatar* avatar() const { return avatar_; }
    QComboBox* languageBox() const { return language_; }
    QComboBox* themeBox() const { return theme_; }
    SecurityCard* security() const { return security_; }
    ConnectionLogCard* connectionLog() const { return log_; }
    SettingSwitchRow* row(const QString& objectName) const;

private:
    void refresh();
    void refreshInitials();

    AppController& c_;
    PvText* heading_;
    PvCard* profile_;
    PvAvatar* avatar_;
    PvText* nameLabel_;
    QLineEdit* name_;
    PvText* languageLabel_;
    QComboBox* language_;
    PvText* themeLabel_;
    QComboBox* theme_;
    AccountSection* account_;
    SecurityCard* security_;
    PvCard* background_;
    SettingSwitchRow* runInBackground_;
    SettingSwitchRow* floatingTools_;
    SettingSwitchRow* stats_;
    SettingSwitchRow* mini_;
    SettingSwitchRow* launchAtLogin_;
    ConnectionLogCard* log_;
    PvCard* about_;
    SettingSwitchRow* telemetry_;
    PvText* version_;
};

}  // namespace pv
