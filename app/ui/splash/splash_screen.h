#pragma once

#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

#include "app/util/date_time.h"

namespace pv {

class Clock;
class Timer;

// The first view of the application while it starts: the animated mark and wordmark (1.4 s, or
// the final frame at once with reduced motion). It hands over through on-done, called exactly once:
// when ready and at least the minimum time (900 ms) has passed since the splash was created, or
// when the maximum time (4 s) is up, whichever comes first. Destroying it cancels everything.
// The clock must outlive it. Main thread only.
class SplashScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SplashScreen)
public:
    static constexpr std::chrono::milliseconds kMinimum{900};
    static constexpr std::chrono::milliseconds kMaximum{4000};

    SplashScreen(Clock& clock, bool ready, std::function<void()> onDone, QWidget* parent = nullptr);
    ~SplashScreen() override;

    // Whether start-up is ready; turning true asks for the hand-over.
    void setReady(bool ready);
    bool isFinished() const { return finished_; }

    // The animation's controller value (1 when finished or with reduced motion).
    qreal progress() const;
    // Shows a fixed frame and stops the animation (for still pictures).
    void showFrame(qreal t);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void finish();

    Clock& clock_;
    std::function<void()> onDone_;
    DateTime start_;
    bool ready_ = false;
    bool finished_ = false;
    QVariantAnimation anim_;
    std::unique_ptr<Timer> maxTimer_;
    std::unique_ptr<Timer> minTimer_;
};

}  // namespace pv
