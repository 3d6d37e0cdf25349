/*
 * Carries binary messages between named channels and their handlers. send() posts the message to a
 * later event-loop turn, and deliver() looks up the channel's registration and calls its handler
 * with a BinaryReply. The reply's shared State completes the sender's Completion at most once.
 * Each handler is tagged with a registration number, so an owner can remove only the handler it
 * installed.
 */
#include "app/engine/binary_messenger.h"

#include "app/engine/debug_log.h"

#include <exception>

namespace pv {

struct BinaryReply::State {
    std::string channel;
    Completion<Bytes> answer;
    bool sent = false;

    // This runs when the last BinaryReply copy is destroyed, so a handler that drops its reply
    // without answering still releases the sender, with the empty answer.
    ~State()
    {
        if (!sent) answer.complete({});
    }
};

void BinaryReply::send(Bytes answer) const
{
    if (s_->sent) {
        debugLog("channel " + s_->channel + ": second answer ignored");
        return;
    }
    s_->sent = true;
    s_->answer.complete(std::move(answer));
}

bool BinaryReply::isSent() const
{
    return s_->sent;
}

const std::string& BinaryReply::channel() const
{
    return s_->channel;
}

BinaryMessenger::BinaryMessenger(QObject* parent) : QObject(parent) {}

BinaryMessenger::~BinaryMessenger() = default;

std::uint64_t BinaryMessenger::setHandler(const std::string& channel, Handler handler)
{
    // Numbers start at 1 and only grow, so a stale registration number never matches a newer
    // handler on the same channel.
    const std::uint64_t id = nextRegistration_++;
    handlers_.insert_or_assign(channel, Registration{id, std::make_shared<Handler>(std::move(handler))});
    return id;
}

void BinaryMessenger::removeHandler(const std::string& channel, std::uint64_t registration)
{
    const auto it = handlers_.find(channel);
    if (it != handlers_.end() && it->second.id == registration) handlers_.erase(it);
}

bool BinaryMessenger::hasHandler(const std::string& channel) const
{
    return handlers_.contains(channel);
}

QCoro::Task<Bytes> BinaryMessenger::send(std::string channel, Bytes message)
{
    Completion<Bytes> answer;
    // The call is queued even when a handler exists, so the handler never runs inside the sender's
    // stack.
    QMetaObject::invokeMethod(
        this,
        [this, channel = std::move(channel), message = std::move(message), answer]() mutable {
            deliver(channel, std::move(message), answer);
        },
        Qt::QueuedConnection);
    co_return co_await answer;
}

void BinaryMessenger::deliver(const std::string& channel, Bytes message, Completion<Bytes> answer)
{
    const auto it = handlers_.find(channel);
    if (it == handlers_.end()) {
        answer.complete({});
        return;
    }
    // Held here: the handler may replace or remove itself while it runs.
    const std::shared_ptr<Handler> handler = it->second.handler;
    auto state = std::make_shared<BinaryReply::State>();
    state->channel = channel;
    state->answer = answer;
    // Exceptions are logged, not passed on. If the handler kept no copy of the reply, the reply is
    // destroyed here and the sender gets the empty answer.
    try {
        (*handler)(std::move(message), BinaryReply(std::move(state)));
    } catch (const std::exception& e) {
        debugLog("channel " + channel + " handler failed: " + e.what());
    }
}

}  // namespace pv
