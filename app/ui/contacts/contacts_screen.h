#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QWidget>

#include <string>
#include <vector>

class QAction;
class QLineEdit;
class QVBoxLayout;

namespace pv {

class AddressBookRow;
class AppController;
class PvCard;
class PvEmpty;
class PvPrimaryButton;
class PvText;

// The second destination, the address book: the saved devices other than this one with their
// presence, a search that filters as one types, add and edit, and connect or resume from each row.
// Watches the controller.
class ContactsScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContactsScreen)
public:
    explicit ContactsScreen(AppController& controller, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    PvPrimaryButton* addButton() const { return add_; }
    PvText* summary() const { return summary_; }
    const std::vector<AddressBookRow*>& rows() const { return rows_; }
    bool showsEmptyState() const;

private:
    void refresh();

    AppController& c_;
    std::string query_;
    PvText* title_;
    PvText* summary_;
    PvPrimaryButton* add_;
    QLineEdit* search_;
    QAction* magnifier_;
    PvCard* listCard_;
    QVBoxLayout* list_;
    PvEmpty* empty_;
    std::vector<AddressBookRow*> rows_;
    std::vector<QWidget*> separators_;
};

}  // namespace pv
