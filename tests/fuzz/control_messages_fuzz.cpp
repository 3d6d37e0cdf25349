// The control channel's message decoder: what a peer sends on "control", once decrypted.
#include "app/protocol/control_message.h"
#include "app/util/format_error.h"
#include "app/util/json_reader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const std::optional<pv::ControlMessage> message = pv::decodeControlMessage(pv::parseJsonObject(text));
        if (!message) return 0;
        // What we write reads back as the same message.
        const pv::Json encoded = pv::encodeControlMessage(*message);
        if (encoded.value("t", "") != pv::controlTag(*message)) __builtin_trap();
        if (pv::decodeControlMessage(pv::parseJsonObject(encoded.dump())) != message) __builtin_trap();
    } catch (const pv::FormatError&) {
    }
    return 0;
}
