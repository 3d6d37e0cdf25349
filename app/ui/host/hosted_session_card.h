#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QWidget>

#include <vector>

class QVBoxLayout;

namespace pv {

class AppController;
class Clock;
class PvCard;
class SessionEngine;

// The home screen's card while this device is being controlled: one row per live hosted session
// with who, since when, the rights granted, the session fingerprint and End session.
class HostedSessionCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HostedSessionCard)
public:
    HostedSessionCard(AppController& controller, Clock& clock, QWidget* parent = nullptr);
    int rowCount() const { return static_cast<int>(rows_.size()); }

private:
    void refresh();

    AppController& c_;
    PvCard* card_;
    QVBoxLayout* rowsBox_;
    std::vector<std::pair<SessionEngine*, QWidget*>> rows_;
};

}  // namespace pv
