#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QPointer>
#include <QWidget>

namespace pv {

class AppController;
class Clock;
class PvPrimaryButton;
class PvText;
class SessionEngine;

// The full-window page of one outgoing session, pushed on the shell's page stack.
class SessionPage final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionPage)
public:
    SessionPage(AppController& controller, SessionEngine* engine, Clock& clock, QWidget* parent = nullptr);
    ~SessionPage() override;

    SessionEngine* engine() const;
    QString phaseText() const;
    // Ends the session if it still runs (telling the host), forgets it and closes the page.
    void close();

private:
    void refresh();

    AppController& c_;
    QPointer<SessionEngine> engine_;
    PvText* title_;
    PvText* phase_;
    PvPrimaryButton* end_;
};

}  // namespace pv
