#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "app/protocol/incoming_request.h"
#include "app/models/session_right.h"

#include <memory>
#include <vector>

class QCheckBox;

namespace pv {

class AppController;
class Clock;
class PvText;
class Timer;

// The rights a request dialog grants for what the user left ticked, in the order control, files,
// clipboard, audio, record.
struct GrantChoice {
    bool control = false;
    bool files = false;
    bool clipboard = true;
    bool audio = false;
    bool record = false;
    std::vector<SessionRight> rights() const;
};

// The content of the request dialog: who asks, with which rights, the warning, the choices, the
// answer buttons and the countdown. Closes itself when the request leaves the pending list or its
// countdown ends; Escape refuses. Answers at most once.
class IncomingRequestDialog final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IncomingRequestDialog)
public:
    IncomingRequestDialog(AppController& controller, Clock& clock, IncomingRequest request, QWidget* parent = nullptr);
    ~IncomingRequestDialog() override;

    void accept();
    void refuse();
    GrantChoice choice() const;
    bool isClosed() const { return closed_; }
    QString countdownText() const;

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void tick();
    void close();

    AppController& c_;
    IncomingRequest request_;
    bool observerOnly_;
    bool closed_ = false;
    QCheckBox* control_ = nullptr;
    QCheckBox* files_ = nullptr;
    QCheckBox* clipboard_ = nullptr;
    QCheckBox* audio_ = nullptr;
    QCheckBox* record_ = nullptr;
    PvText* countdown_;
    std::unique_ptr<Timer> ticker_;
};

// Shows the dialog for one pending request and completes when it has closed. False when it could
// not be shown (no window).
QCoro::Task<bool> showIncomingRequestDialog(QWidget* context, AppController& controller, Clock& clock,
                                            IncomingRequest request);

}  // namespace pv
