// Both signaling decoders: whatever a peer sends must decode or fail with FormatError, and every
// decoded message must encode to a frame that decodes to the same message.
#include "app/protocol/signaling_message.h"
#include "app/util/format_error.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

using Decoder = std::unique_ptr<pv::SignalingMessage> (*)(std::string_view);

void check(std::string_view text, Decoder decode)
{
    std::unique_ptr<pv::SignalingMessage> m;
    try {
        m = decode(text);
    } catch (const pv::FormatError&) {
        return;
    }
    const std::string frame = m->encode();
    if (!frame.starts_with(R"({"t":)")) __builtin_trap();
    const auto again = decode(frame);  // must not throw
    if (again->type() != m->type() || again->toJson() != m->toJson() || again->encode() != frame) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check(text, &pv::SignalingMessage::decode);
    check(text, &pv::SignalingMessage::decodeClientMessage);
    return 0;
}
