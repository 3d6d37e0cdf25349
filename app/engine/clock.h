#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QObject>
#include <qcoro/qcorotask.h>

#include "app/util/date_time.h"

#include <chrono>
#include <functional>
#include <memory>

namespace pv {

// A one-shot or periodic timer made by a Clock. Deleting it cancels it. Main thread only.
class Timer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Timer() override = default;

    virtual void start(std::chrono::milliseconds interval, bool periodic) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void timeout();
};

// The one seam for time: "now" and every timer or sleep of the application go through a Clock, so
// tests can use a manual clock and check waits of minutes in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;

    // The current local time.
    virtual DateTime now() const = 0;
    virtual std::unique_ptr<Timer> createTimer() = 0;

    // Completes after the interval (a zero or negative interval still yields once to the loop).
    QCoro::Task<> sleep(std::chrono::milliseconds interval);

    // Calls fn once after the interval unless the returned timer is deleted first, or `context` is
    // destroyed first.
    std::unique_ptr<Timer> singleShot(std::chrono::milliseconds interval, QObject* context, std::function<void()> fn);
    // Calls fn every interval until the returned timer is deleted or `context` is destroyed.
    std::unique_ptr<Timer> periodic(std::chrono::milliseconds interval, QObject* context, std::function<void()> fn);

    // The production clock (system time, QTimer); lives for the whole process.
    static Clock& system();
};

}  // namespace pv
