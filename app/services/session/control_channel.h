#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QObject>

#include "app/protocol/control_message.h"
#include "app/services/session/control_framing.h"
#include "app/services/webrtc/rtc_types.h"
#include "app/util/json.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace pv {

class DataChannel;
class SessionCore;

// A session's "control" channel, both roles: the framing (ControlFraming: one encrypted JSON object per
// message) and a dispatch table from message type to the handler a side registered for it.
//
// Received frames are dropped once the session is over. Each frame's tag goes to the tag observer
// first (the host counts input there), then the message is decoded: an unknown tag, or a type without
// handler, is ignored; a message that does not read (a key of the wrong type) is logged
// "control message <tag> failed: …". Each message runs as its own task: a handler that waits (a
// native call) does not hold up the next message, and the handlers still start in arrival order. A
// handler's exception is logged the same way.
//
// Main thread only. The channel (attach) stays owned by the peer link, which detaches it before it
// goes.
class ControlChannel final : public QObject {
    Q_DISABLE_COPY_MOVE(ControlChannel)
public:
    using Handler = std::function<QCoro::Task<>(const ControlMessage&)>;

    explicit ControlChannel(SessionCore& core, QObject* parent = nullptr);

    // The handler of messages of type T; replaces an earlier one. Coroutine handlers take T by value.
    template <typename T>
    void on(std::function<QCoro::Task<>(T)> handler)
    {
        handlers_[controlMessageIndex<T>] = [h = std::move(handler)](const ControlMessage& m) {
            return h(std::get<T>(m));
        };
    }
    // Sees the tag ("t", or "") of every frame that decrypts, before it is decoded.
    void setTagObserver(std::function<void(std::string_view tag)> observer) { observeTag_ = std::move(observer); }
    // Runs when the channel opens (or arrives open) while the session is not over.
    void setOpenHandler(std::function<void()> handler) { opened_ = std::move(handler); }

    // Listens to `channel` (a channel already open counts as opening now). Once per channel.
    void attach(DataChannel* channel);
    // Stops listening and sending; the channel itself is closed by its owner.
    void detach();

    // Encrypted and sent when the channel is open and the key exists, otherwise dropped silently.
    void send(const ControlMessage& message);
    void sendJson(const Json& message);

private:
    void onFrame(const QByteArray& frame);
    void onState(DataChannelState state);
    static QCoro::Task<> run(QObject* context, SessionCore& core, Handler handler, std::string tag,
                             ControlMessage message);

    SessionCore& core_;
    ControlFraming framing_;
    DataChannel* channel_ = nullptr;
    std::array<Handler, std::variant_size_v<ControlMessage>> handlers_{};
    std::function<void(std::string_view)> observeTag_;
    std::function<void()> opened_;
};

}  // namespace pv
