#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace pv {

class AppController;
class PvBadge;
class PvButton;
class PvGhostButton;
class PvCard;
class PvText;

// The account card of the settings page: the sign-in form (with the second-factor step and external
// sign-in) while signed out; the account's e-mail, sign-out, two-factor state and set-up, password
// change and deletion while signed in. Watches the controller; the form keeps what was typed across
// its changes.
class AccountCard final : public QWidget {
    Q_OBJECT
public:
    explicit AccountCard(AppController& controller, QWidget* parent = nullptr);

    bool needsCode() const { return needsCode_; }
    bool busy() const { return busy_; }

    // The form's two buttons, for the screen's keyboard handling and tests.
    void signIn() { submit(false); }
    void createAccount() { submit(true); }

private:
    void refresh();
    void retranslate();
    void submit(bool create);
    void signInWith(const QString& provider);
    void setBusy(bool busy);
    QWidget* buildSignedOut();
    QWidget* buildSignedIn();

    QPointer<AppController> controller_;
    PvCard* card_;
    QWidget* signedOut_;
    QWidget* signedIn_;
    // Signed out.
    PvText* emailLabel_ = nullptr;
    PvText* passwordLabel_ = nullptr;
    PvText* codeLabel_ = nullptr;
    QLineEdit* email_ = nullptr;
    QLineEdit* password_ = nullptr;
    QLineEdit* code_ = nullptr;
    PvButton* signIn_ = nullptr;
    PvButton* create_ = nullptr;
    PvButton* apple_ = nullptr;
    PvButton* google_ = nullptr;
    // Signed in.
    PvText* twoFactorLabel_ = nullptr;
    PvBadge* twoFactorBadge_ = nullptr;
    PvButton* setUpTwoFactor_ = nullptr;
    PvButton* changePassword_ = nullptr;
    PvButton* deleteAccount_ = nullptr;
    PvGhostButton* signOut_ = nullptr;
    bool needsCode_ = false;
    bool busy_ = false;
};

}  // namespace pv
