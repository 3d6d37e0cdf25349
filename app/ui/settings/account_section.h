#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QWidget>

namespace pv {

class AccountCard;
class AppController;
class SettingSwitchRow;

// The account part of the settings: the "Account" card (AccountCard: sign-in while signed out, the
// account's operations while signed in) and the security card's "My devices without a password"
// switch, which depends on the account. Watches the controller. Main thread only; the controller
// outlives it.
class AccountSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountSection)
public:
    explicit AccountSection(AppController& controller, QWidget* parent = nullptr);

    AccountCard* card() const { return card_; }
    // Placed by the settings screen in its security card; owned by this section until then.
    SettingSwitchRow* trustDevicesRow() const { return trustRow_; }

private:
    void refresh();

    AppController& c_;
    AccountCard* card_;
    SettingSwitchRow* trustRow_;
};

}  // namespace pv
