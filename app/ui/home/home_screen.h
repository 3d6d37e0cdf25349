#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QWidget>

#include "app/models/session_right.h"

#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace pv {

class AppController;
class Clock;
class ContactRow;
class PvCard;
class PvIdBox;
class PvIdField;
class PvText;
class PvWarningBox;

// The first destination: this device's ID and session password (with copy, renew and the
// invitation), the field to control another device, and the first three saved devices. While this
// device is controlled the hosted-session card replaces the connect card. Watches the controller.
class HomeScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeScreen)
public:
    HomeScreen(AppController& controller, Clock& clock, QWidget* parent = nullptr);

    PvIdField* idField() const { return idField_; }
    PvIdBox* idBox() const { return idBox_; }
    // The connect card's action: opens the connect sheet for the typed ID, or explains why not.
    void connectTyped(std::optional<std::vector<SessionRight>> rights);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void refresh();
    void arrange();
    void refreshContacts();

    AppController& c_;
    Clock& clock_;
    QGridLayout* grid_;
    bool sideBySide_ = false;
    PvCard* deviceCard_;
    PvIdBox* idBox_;
    PvText* registering_;
    QLabel* password_;
    PvWarningBox* permissionsWarning_;
    PvCard* connectCard_;
    PvIdField* idField_;
    QWidget* hostedCard_;
    PvCard* contactsCard_;
    QVBoxLayout* contactRows_;
    PvText* noContacts_;
    std::vector<ContactRow*> rows_;
};

}  // namespace pv
