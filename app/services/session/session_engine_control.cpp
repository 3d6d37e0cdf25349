// The control channel, both roles: sending, receiving and dispatching, chat and clipboard.
#include "app/services/session/session_engine.h"

#include <QPointer>

#include <exception>
#include <string>

namespace pv {

void SessionEngine::sendControl(const Json& message)
{
    ControlFraming::send(control_.get(), cipher_ ? &*cipher_ : nullptr, message);
}

void SessionEngine::onControlFrame(const QByteArray& frame)
{
    // An ended session injects nothing more, even while its clean-up is still releasing keys.
    if (disposed_ || isFinal(state_.phase)) return;
    std::optional<Json> message = framing_.receive(cipher_ ? &*cipher_ : nullptr, frame);
    if (!message) return;
    const auto t = message->find("t");
    std::string tag = t != message->end() && t->is_string() ? t->get<std::string>() : std::string();
    if (state_.role == SessionRole::host && HostInputLog::isInput(tag)) {
        inputLog_.record(tag, s_.clock.now(), state_.remote.pvId, state_.hasRight(SessionRight::control));
    }
    // Each frame is its own task: a frame does not wait for an earlier frame's native call, and the
    // native calls still start in arrival order.
    dispatchControl(std::move(tag), std::move(*message));
}

QCoro::Task<> SessionEngine::dispatchControl(std::string tag, Json message)
{
    QPointer<SessionEngine> self(this);
    try {
        if (state_.role == SessionRole::host)
            co_await handleHostControl(tag, message);
        else
            co_await handleClientControl(tag, message);
    } catch (const std::exception& e) {
        if (self) log("control message " + tag + " failed: " + e.what());
    }
}

void SessionEngine::sendChat(const std::string& text)
{
    appendChat(text, true);
    sendControl(Json{{"t", "chat"}, {"text", text}, {"ts", s_.clock.now().microsecondsSinceEpoch() / 1000}});
}

void SessionEngine::markChatRead()
{
    if (state_.unreadChat == 0) return;
    state_.unreadChat = 0;
    notify();
}

void SessionEngine::appendChat(std::string text, bool mine)
{
    state_.chat.push_back(ChatMessage{std::move(text), mine});
    // Only the controller counts unread messages.
    if (!mine && state_.role == SessionRole::client) ++state_.unreadChat;
    notify();
}

void SessionEngine::sendClipboard(const std::string& text)
{
    const Json message{{"t", "clipboard"}, {"mime", "text/plain"}, {"data", text}};
    // One control message must fit one data-channel message; a longer text is not synchronised.
    if (ControlFraming::frameSize(message) > static_cast<std::size_t>(DataChannel::maxMessageSize)) {
        log("clipboard not synchronised: " + std::to_string(text.size()) + " bytes do not fit one control message");
        return;
    }
    sendControl(message);
}

void SessionEngine::startClipboardSync()
{
    if (state_.hasRight(SessionRight::clipboard) || state_.hasRight(SessionRight::control)) clipboardSync_->start();
}

QCoro::Task<> SessionEngine::applyRemoteClipboard(std::string text)
{
    QPointer<SessionEngine> self(this);
    try {
        co_await clipboardSync_->applyRemote(std::move(text));
    } catch (const std::exception& e) {
        if (self) log(std::string("clipboard failed: ") + e.what());
        co_return;
    }
    if (self && !disposed_) emit sessionEvent(QStringLiteral("clipboard"));
}

}  // namespace pv
