#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <qcoro/qcorotask.h>
#include <QObject>

#include "app/engine/completion.h"
#include "app/util/bytes.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace pv {

// The answer handle a channel handler is given with each message. Copies share one answer:
// - the first send() delivers it; a second send() is ignored and logged;
// - when the last copy is destroyed without an answer, the empty answer is sent, which callers read
//   as "not implemented" (a handler cannot leave its caller waiting forever).
// Main thread only.
class BinaryReply {
public:
    void send(Bytes answer) const;
    bool isSent() const;
    const std::string& channel() const;

private:
    friend class BinaryMessenger;
    struct State;
    explicit BinaryReply(std::shared_ptr<State> state) : s_(std::move(state)) {}
    std::shared_ptr<State> s_;
};

// The in-process message bus between the application and the host program's native services:
// named channels, at most one handler per channel, binary messages and binary answers.
// Delivery is always asynchronous: a message reaches its handler on a later turn of the event loop,
// and the answer reaches the sender on a later turn again, even when the handler answers at once.
// A message to a channel without a handler gets the empty answer.
//
// Lifetime: one messenger per process; it must outlive every channel and every pending message
// (messages and answers still queued when it is destroyed are dropped). Main thread only.
class BinaryMessenger final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BinaryMessenger)
public:
    using Handler = std::function<void(Bytes message, BinaryReply reply)>;

    explicit BinaryMessenger(QObject* parent = nullptr);
    ~BinaryMessenger() override;

    // Installs the channel's handler, replacing any previous one. The returned registration number
    // lets the owner remove exactly this handler later.
    std::uint64_t setHandler(const std::string& channel, Handler handler);
    // Removes the channel's handler if it is still the registration given; a newer one stays.
    void removeHandler(const std::string& channel, std::uint64_t registration);
    bool hasHandler(const std::string& channel) const;

    // Sends a message and completes with the answer (empty: no handler, or "not implemented").
    QCoro::Task<Bytes> send(std::string channel, Bytes message);

private:
    struct Registration {
        std::uint64_t id;
        std::shared_ptr<Handler> handler;
    };
    void deliver(const std::string& channel, Bytes message, Completion<Bytes> answer);

    std::map<std::string, Registration, std::less<>> handlers_;
    std::uint64_t nextRegistration_ = 1;
};

}  // namespace pv
