#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>

#include "app/engine/clipboard.h"
#include "app/engine/clock.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace pv {

// Keeps the two sides' clipboards in step: polls the local clipboard every 2 s and hands a new text
// to `send`; applies texts from the peer. A text received is remembered as the last synchronised
// one before it is written, so the next poll does not send it back (no ping-pong between the sides).
//
// Main thread only. The clock and the clipboard must outlive it.
class ClipboardSync final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClipboardSync)
public:
    static constexpr std::chrono::seconds pollInterval{2};
    // Texts of this many characters (UTF-16 code units) or more are not synchronised.
    static constexpr qsizetype maxCharacters = 262'144;

    using Send = std::function<void(const std::string& text)>;

    ClipboardSync(Clock& clock, Clipboard& clipboard, Send send, QObject* parent = nullptr);
    ~ClipboardSync() override;

    // Starts (or restarts) the 2-second poll.
    void start();
    void stop();
    bool isRunning() const { return timer_ != nullptr; }

    // Writes a text the peer sent to the local clipboard. Throws what the clipboard throws.
    QCoro::Task<> applyRemote(std::string text);

private:
    QCoro::Task<> poll();

    Clock& clock_;
    Clipboard& clipboard_;
    Send send_;
    std::unique_ptr<Timer> timer_;
    std::optional<std::string> lastSynced_;
    bool polling_ = false;
};

}  // namespace pv
