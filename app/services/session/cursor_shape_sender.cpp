/*
 * Polls the native side for the host's pointer image on a periodic timer and turns each new image
 * into a "cursor" control message. restart and stop replace the timer and bump a generation
 * counter, so a poll that resumes after either call drops its answer. An in-flight flag keeps
 * polls from overlapping, and the serial of the last image sent is passed back with each request.
 */
#include "app/services/session/cursor_shape_sender.h"

#include "app/services/native/input_injector.h"

#include <QPointer>

#include <exception>
#include <stdexcept>

namespace pv {
namespace {

// Linear search over the map's pairs; null when the key is absent, which callers treat as a
// missing field.
const MethodValue* entry(const MethodValue::Map& map, std::string_view key)
{
    for (const auto& [k, v] : map) {
        if (k == key) return &v;
    }
    return nullptr;
}

std::optional<std::int64_t> integer(const MethodValue::Map& map, std::string_view key)
{
    const MethodValue* v = entry(map, key);
    if (!v) return std::nullopt;
    // A double is truncated toward zero (12.7 gives 12); a key present with any other type throws
    // instead of reading as absent.
    if (const auto* i = v->getIf<std::int32_t>()) return *i;
    if (const auto* l = v->getIf<std::int64_t>()) return *l;
    if (const auto* d = v->getIf<double>()) return static_cast<std::int64_t>(*d);
    throw std::runtime_error("cursor image: \"" + std::string(key) + "\" is not a number");
}

std::int64_t required(const MethodValue::Map& map, std::string_view key)
{
    if (auto v = integer(map, key)) return *v;
    throw std::runtime_error("cursor image without \"" + std::string(key) + "\"");
}

}  // namespace

CursorShapeSender::CursorShapeSender(Clock& clock, InputInjector& input, Hooks hooks, QObject* parent)
    : QObject(parent), clock_(clock), input_(input), hooks_(std::move(hooks))
{
}

void CursorShapeSender::restart(bool run)
{
    stop();
    // With -1 the next request starts from no known shape.
    serial_ = -1;
    if (run) timer_ = clock_.periodic(interval, this, [this] { poll(); });
}

void CursorShapeSender::stop()
{
    timer_.reset();
    // A poll still awaiting the native answer sees a different generation when it resumes and
    // discards the image.
    ++generation_;
}

ControlCursor CursorShapeSender::messageFor(const MethodValue::Map& image)
{
    const MethodValue* png = entry(image, "png");
    const Bytes* bytes = png ? png->getIf<Bytes>() : nullptr;
    if (!bytes) throw std::runtime_error("cursor image without PNG bytes");
    return ControlCursor{.id = required(image, "serial"),
                         .w = required(image, "w"),
                         .h = required(image, "h"),
                         .hx = required(image, "hx"),
                         .hy = required(image, "hy"),
                         .sw = integer(image, "sw").value_or(0),
                         .png = *bytes};
}

QCoro::Task<> CursorShapeSender::poll()
{
    if (inFlight_ || !hooks_.canSend()) co_return;
    inFlight_ = true;
    // The sender can be destroyed while the poll is suspended; self tells that apart, the copied
    // generation tells a stop or restart.
    QPointer<CursorShapeSender> self(this);
    const std::uint64_t generation = generation_;
    try {
        const std::optional<MethodValue::Map> image = co_await input_.cursorImage(serial_);
        if (self && generation == generation_ && image) {
            const ControlCursor message = messageFor(*image);
            // The next poll asks with this serial.
            serial_ = *message.id;
            hooks_.send(message);
        }
    } catch (const std::exception& e) {
        if (self) hooks_.log(std::string("cursor shape failed: ") + e.what());
    }
    if (self) inFlight_ = false;
}

}  // namespace pv
