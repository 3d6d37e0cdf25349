#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QWidget>

class QPlainTextEdit;

namespace pv {

class AppController;
class PvBadge;
class PvButton;
class PvCard;
class PvText;
class SettingSwitchRow;

// The settings' "Security" card: incoming rules, the permanent password, failed attempts, the allow
// and block lists and the permissions. `trustRow` (the account's "My devices without a password")
// is placed fourth. Watches the controller.
class SecurityCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecurityCard)
public:
    SecurityCard(AppController& controller, SettingSwitchRow* trustRow, QWidget* parent = nullptr);

    QPlainTextEdit* allowList() const { return allow_; }
    QPlainTextEdit* blockList() const { return block_; }
    PvButton* permanentPasswordButton() const { return permanentButton_; }
    PvBadge* permissionsBadge() const { return permissionsBadge_; }
    // Parses a list field and stores it (what leaving the field does).
    void storeList(QPlainTextEdit* field);
    // The permanent password button: deletes a set password at once, else asks for one.
    void onPermanentPassword();

private:
    void refresh();

    AppController& c_;
    PvCard* card_;
    SettingSwitchRow* incoming_;
    SettingSwitchRow* autoLock_;
    SettingSwitchRow* autoAccept_;
    PvText* permanentTitle_;
    PvText* permanentHint_;
    PvBadge* permanentBadge_;
    PvButton* permanentButton_;
    PvText* attempts_;
    PvText* allowLabel_;
    PvText* blockLabel_;
    QPlainTextEdit* allow_;
    QPlainTextEdit* block_;
    PvBadge* permissionsBadge_;
    PvButton* wizardButton_;
};

}  // namespace pv
