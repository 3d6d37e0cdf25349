#pragma once

#include <cstdint>
#include <optional>

namespace pv {

// When a capture driven by the screen's changes takes its next picture: right away after a change,
// but no sooner than one frame period after the last picture (the mode's frame rate is the cap), and
// after `refreshUs` without any change, once anyway (a lost picture is healed and the encoder can
// answer a key-frame request). Times are one monotonic clock in microseconds. Plain value; the
// capture thread owns it.
class CapturePacer final {
public:
    static constexpr std::int64_t defaultRefreshUs = 1'000'000;

    explicit CapturePacer(double maxFramesPerSecond, std::int64_t refreshUs = defaultRefreshUs);

    // The screen changed (inside the captured area).
    void changed(std::int64_t nowUs);
    // A picture was taken; changes before it are in it.
    void captured(std::int64_t nowUs);
    // When the next picture is due: at once before the first one.
    std::int64_t dueAt() const;
    bool due(std::int64_t nowUs) const { return nowUs >= dueAt(); }

private:
    std::int64_t periodUs_;
    std::int64_t refreshUs_;
    std::optional<std::int64_t> last_;  // the last picture
    bool changed_ = false;              // since the last picture
};

}  // namespace pv
