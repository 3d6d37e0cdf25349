/*
 * Polls the local clipboard on a periodic clock timer and passes each new, non-empty text under
 * the size limit to the send callback. applyRemote records a peer's text as the last synchronised
 * one before writing it, so the next poll reads it as unchanged and does not return it to the
 * peer.
 */
#include "app/services/session/clipboard_sync.h"

#include <QPointer>
#include <QString>

#include <exception>

namespace pv {

ClipboardSync::ClipboardSync(Clock& clock, Clipboard& clipboard, Send send, QObject* parent)
    : QObject(parent), clock_(clock), clipboard_(clipboard), send_(std::move(send))
{
}

ClipboardSync::~ClipboardSync() = default;

void ClipboardSync::start()
{
    timer_ = clock_.periodic(pollInterval, this, [this] { poll(); });
}

void ClipboardSync::stop()
{
    timer_.reset();
}

QCoro::Task<> ClipboardSync::applyRemote(std::string text)
{
    // Set before the write, so a poll that reads the written text back finds it equal and skips
    // it.
    lastSynced_ = text;
    co_await clipboard_.writeText(std::move(text));
}

QCoro::Task<> ClipboardSync::poll()
{
    // A slow read must not overlap the next one.
    if (polling_) co_return;
    polling_ = true;
    // The object may be destroyed during the read; the guard below keeps the coroutine from
    // touching members afterwards.
    QPointer<ClipboardSync> self(this);
    std::optional<std::string> text;
    try {
        text = co_await clipboard_.readText();
    } catch (const std::exception&) {
        text.reset();  // read errors are ignored; the next poll tries again
    }
    if (!self) co_return;
    polling_ = false;
    // A missing timer drops a text whose read finished after stop().
    if (!timer_ || !text || text->empty() || text == lastSynced_) co_return;
    if (QString::fromStdString(*text).size() >= maxCharacters) co_return;
    lastSynced_ = text;
    send_(*text);
}

}  // namespace pv
