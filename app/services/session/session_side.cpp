/*
 * Holds the behaviour both session roles share. The constructor creates the clipboard
 * synchroniser, whose local changes come back through sendClipboard, and registers chat and end
 * handlers on the control channel. Chat lines from either side go through appendChat into the
 * core's state, which then notifies. Remote clipboard text is applied by the synchroniser and
 * announced with a "clipboard" event. The other side's end message ends the session through the
 * core with the reason the role supplies.
 */
#include "app/services/session/session_side.h"

#include "app/services/session/clipboard_sync.h"
#include "app/services/session/control_channel.h"
#include "app/services/session/session_core.h"
#include "app/services/webrtc/data_channel.h"

#include <QPointer>

#include <exception>

namespace pv {

// The synchroniser is a Qt child of this side, so it is deleted with it and its callback never
// outlives this object.
SessionSide::SessionSide(SessionCore& core, ControlChannel& control, QObject* parent)
    : QObject(parent),
      core_(core),
      control_(control),
      clipboardSync_(new ClipboardSync(
          core.services.clock, core.services.clipboard, [this](const std::string& text) { sendClipboard(text); }, this))
{
    control_.on<ControlChat>([this](ControlChat m) { return onChat(std::move(m)); });
    control_.on<ControlEnd>([this](ControlEnd m) { return onEnd(std::move(m)); });
}

SessionSide::~SessionSide() = default;

void SessionSide::stop()
{
    clipboardSync_->stop();
}

QCoro::Task<> SessionSide::releaseNative()
{
    co_return;
}

void SessionSide::startClipboardSync()
{
    // The control right alone also turns on clipboard synchronisation.
    if (core_.state.hasRight(SessionRight::clipboard) || core_.state.hasRight(SessionRight::control))
        clipboardSync_->start();
}

void SessionSide::sendChat(const std::string& text)
{
    appendChat(text, true);
    // The timestamp is milliseconds since the epoch: the clock's microseconds divided by 1000.
    control_.send(ControlChat{.text = text, .ts = core_.services.clock.now().microsecondsSinceEpoch() / 1000});
}

void SessionSide::markChatRead()
{
    // Returning early spares a notify when nothing would change.
    if (core_.state.unreadChat == 0) return;
    core_.state.unreadChat = 0;
    core_.notify();
}

void SessionSide::appendChat(std::string text, bool mine)
{
    core_.state.chat.push_back(ChatMessage{std::move(text), mine});
    // Own lines never count as unread; remote lines count only where countsUnreadChat says so.
    if (!mine && countsUnreadChat()) ++core_.state.unreadChat;
    core_.notify();
}

void SessionSide::sendClipboard(const std::string& text)
{
    const ControlClipboard message{.mime = "text/plain", .data = text};
    // One control message must fit one data-channel message; a longer text is not synchronised.
    if (ControlFraming::frameSize(message.toJson()) > static_cast<std::size_t>(DataChannel::maxMessageSize)) {
        core_.log("clipboard not synchronised: " + std::to_string(text.size()) +
                  " bytes do not fit one control message");
        return;
    }
    control_.send(message);
}

QCoro::Task<> SessionSide::applyRemoteClipboard(std::string text)
{
    QPointer<SessionSide> self(this);
    try {
        co_await clipboardSync_->applyRemote(std::move(text));
    } catch (const std::exception& e) {
        // self guards against the side being deleted while the clipboard write was pending.
        // "clipboard" is published only when the write succeeded.
        if (self) core_.log(std::string("clipboard failed: ") + e.what());
        co_return;
    }
    if (self) core_.publish(QStringLiteral("clipboard"));
}

QCoro::Task<> SessionSide::onChat(ControlChat message)
{
    appendChat(std::move(message.text), false);
    co_return;
}

QCoro::Task<> SessionSide::onEnd(ControlEnd)
{
    co_await core_.end(endedByPeerReason(), false);
}

}  // namespace pv
