#pragma once

#include <QString>

namespace pv {

// The system notification of an incoming connection request, for when the window is not in front.
// Main thread only; calls never fail and never wait.
class NotifyChannel {
public:
    virtual ~NotifyChannel() = default;
    // title: the caller's name (its formatted ID when it has none); text: the formatted ID.
    virtual void showIncoming(const QString& title, const QString& text) = 0;
    // Withdraws the notification, if one is shown.
    virtual void cancelIncoming() = 0;
};

// Shows nothing (no notification service, tests).
class NoNotifyChannel final : public NotifyChannel {
public:
    void showIncoming(const QString&, const QString&) override {}
    void cancelIncoming() override {}
};

}  // namespace pv
