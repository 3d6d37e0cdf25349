#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QWidget>

#include "app/models/contact.h"

#include <functional>

class QHBoxLayout;

namespace pv {

class AppController;
class PvAvatar;
class PvBadge;
class PvOnlineDot;
class PvText;
class PvTextButton;

// One row of the address book: avatar, presence, name with the trusted and session badges, the ID
// with presence and last connection, the tags, an edit button and the action that fits (resume the
// running session, connect when online, offline).
class AddressBookRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AddressBookRow)
public:
    AddressBookRow(AppController& controller, std::function<void(const Contact&)> onEdit, QWidget* parent = nullptr);

    void setContact(const Contact& contact);
    const Contact& contact() const { return contact_; }
    PvTextButton* actionButton() const { return action_; }
    PvTextButton* editButton() const { return edit_; }
    QString detailsText() const;
    QStringList badgeLabels() const;

private:
    void refresh();

    AppController& c_;
    Contact contact_;
    PvAvatar* avatar_;
    PvOnlineDot* dot_;
    PvText* name_;
    PvBadge* trusted_;
    PvBadge* session_;
    PvText* details_;
    QWidget* tagsBox_;
    QHBoxLayout* tags_;
    PvTextButton* edit_;
    PvTextButton* action_;
};

}  // namespace pv
