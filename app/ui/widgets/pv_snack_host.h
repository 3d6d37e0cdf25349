#pragma once

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>

#include <chrono>
#include <memory>

class QWidget;

namespace pv {

class Clock;
class Timer;
class PvText;

// Where snack messages appear: a floating navy bar (radius 8, white Inter 14) near the bottom of
// the host widget, 15 pixels from the sides and 10 from the bottom, for 3 seconds each. Messages
// that arrive while one is shown wait their turn. Lives as the host's child; the clock must outlive
// it. The bar lets clicks through to what lies under it. Main thread only.
class PvSnackHost final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PvSnackHost)
public:
    static constexpr std::chrono::milliseconds kShowTime{3000};

    PvSnackHost(QWidget* host, Clock& clock);
    ~PvSnackHost() override;

    // The host of the nearest ancestor of `w` (itself included) that has one, else null.
    static PvSnackHost* of(const QWidget* w);

    void show(const QString& message);
    // The message on screen (empty when none) and the number waiting.
    QString currentMessage() const;
    int pendingCount() const { return static_cast<int>(queue_.size()); }
    QWidget* barForTests() const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void showNext();
    void dismiss();
    void place();

    QPointer<QWidget> host_;
    Clock& clock_;
    QQueue<QString> queue_;
    QPointer<QWidget> bar_;
    PvText* text_ = nullptr;
    std::unique_ptr<Timer> timer_;
};

// Shows `message` in the snack host around `context`; does nothing when there is none.
void showPvSnack(const QWidget* context, const QString& message);

}  // namespace pv
