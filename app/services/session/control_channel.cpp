/*
 * Connects a SessionCore to one DataChannel. The channel's state signals go to onState, which
 * copies openness into the session state and calls the open handler. Its frames go to onFrame,
 * which decrypts through ControlFraming, reports the tag, decodes, and dispatches to the handler
 * stored at the message's variant index. Sending runs the other way through ControlFraming with
 * the core's key, and each handler runs in its own unawaited run() task.
 */
#include "app/services/session/control_channel.h"

#include "app/services/session/session_core.h"
#include "app/services/webrtc/data_channel.h"
#include "app/util/format_error.h"

#include <QPointer>

#include <exception>

namespace pv {

ControlChannel::ControlChannel(SessionCore& core, QObject* parent) : QObject(parent), core_(core) {}

void ControlChannel::attach(DataChannel* channel)
{
    // A null channel or the one already attached changes nothing; otherwise the previous channel
    // is disconnected first, so its signals stop reaching this object.
    if (!channel || channel == channel_) return;
    detach();
    channel_ = channel;
    connect(channel, &DataChannel::messageReceived, this, [this](const QByteArray& frame, bool) { onFrame(frame); });
    connect(channel, &DataChannel::stateChanged, this, &ControlChannel::onState);
    // A channel the peer opened usually arrives open, without a later state change.
    if (channel->state() == DataChannelState::open) onState(DataChannelState::open);
}

void ControlChannel::detach()
{
    if (channel_) channel_->disconnect(this);
    channel_ = nullptr;
}

void ControlChannel::send(const ControlMessage& message)
{
    sendJson(encodeControlMessage(message));
}

void ControlChannel::sendJson(const Json& message)
{
    ControlFraming::send(channel_, core_.key(), message);
}

void ControlChannel::onState(DataChannelState channelState)
{
    const bool open = channelState == DataChannelState::open;
    // Notifies only on a real change, while the log line below is written for every state signal.
    if (core_.state.controlOpen != open) {
        core_.state.controlOpen = open;
        core_.notify();
    }
    core_.log(std::string(sessionRoleName(core_.state.role)) + ": control channel " +
              std::string(toString(channelState)));
    if (open && !isFinal(core_.state.phase) && opened_) opened_();
}

void ControlChannel::onFrame(const QByteArray& frame)
{
    // An ended session injects nothing more, even while its clean-up is still releasing keys.
    if (core_.over()) return;
    const std::optional<Json> json = framing_.receive(core_.key(), frame);
    if (!json) return;
    const auto t = json->find("t");
    // A missing or non-string "t" reaches the observer and the log lines as the empty tag.
    std::string tag = t != json->end() && t->is_string() ? t->get<std::string>() : std::string();
    if (observeTag_) observeTag_(tag);

    std::optional<ControlMessage> message;
    try {
        message = decodeControlMessage(*json);
    } catch (const std::exception& e) {
        core_.log("control message " + tag + " failed: " + e.what());
        return;
    }
    if (!message) return;  // a tag this version does not know
    // The handler table is indexed by the variant alternative, so a type that was never registered
    // has an empty slot and is skipped.
    const Handler& handler = handlers_[message->index()];
    // The returned task is not awaited. A QCoro task starts at once and runs up to its first
    // suspension, so handlers start in arrival order while a waiting one does not block the next
    // frame.
    if (handler) run(this, core_, handler, std::move(tag), std::move(*message));
}

QCoro::Task<> ControlChannel::run(QObject* context, SessionCore& core, Handler handler, std::string tag,
                                  ControlMessage message)
{
    // run is static and takes the core by reference, so it never touches this after a suspension;
    // the guard only decides whether logging is still wanted.
    QPointer<QObject> self(context);
    try {
        co_await handler(message);
    } catch (const std::exception& e) {
        if (self) core.log("control message " + tag + " failed: " + e.what());
    }
}

}  // namespace pv
