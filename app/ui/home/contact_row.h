#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QWidget>

#include "app/models/contact.h"

namespace pv {

class AppController;
class Clock;
class PvAvatar;
class PvBadge;
class PvOnlineDot;
class PvText;
class PvTextButton;

// One saved device on the home screen: avatar, presence, name, ID and platform, and the action that
// fits (resume the running session, connect when online, offline).
class ContactRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ContactRow)
public:
    ContactRow(AppController& controller, Clock& clock, QWidget* parent = nullptr);
    void setContact(const Contact& contact);
    const Contact& contact() const { return contact_; }
    PvTextButton* actionButton() const { return action_; }

private:
    void refresh();

    AppController& c_;
    Clock& clock_;
    Contact contact_;
    PvAvatar* avatar_;
    PvOnlineDot* dot_;
    PvText* name_;
    PvBadge* badge_;
    PvText* details_;
    PvTextButton* action_;
};

}  // namespace pv
