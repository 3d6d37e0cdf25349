#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QWidget>

class QLineEdit;

namespace pv {

class AppController;
class PvCard;
class PvPrimaryButton;
class PvGhostButton;
class SettingSwitchRow;

// The account part of the settings: the "Account" card (sign-in form while signed out) and the
// security card's "My devices without a password" switch, which depends on the account. The sign-in
// and account operations are not wired yet: the buttons show the form and call nothing. Watches the
// controller. Main thread only; the controller outlives it.
class AccountSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountSection)
public:
    explicit AccountSection(AppController& controller, QWidget* parent = nullptr);

    PvCard* card() const { return card_; }
    // Placed by the settings screen in its security card; owned by this section until then.
    SettingSwitchRow* trustDevicesRow() const { return trustRow_; }

private:
    void refresh();

    AppController& c_;
    PvCard* card_;
    QLineEdit* email_;
    QLineEdit* password_;
    QLineEdit* code_;
    PvPrimaryButton* signIn_;
    PvGhostButton* create_;
    PvGhostButton* apple_;
    PvGhostButton* google_;
    SettingSwitchRow* trustRow_;
    bool needsCode_ = false;
};

}  // namespace pv
