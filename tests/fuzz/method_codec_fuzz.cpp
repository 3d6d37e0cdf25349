// The method codec's decoders (values, calls and answers of the native channels).
#include "app/engine/method_codec.h"
#include "app/util/format_error.h"

#include <cstddef>
#include <cstdint>

namespace {

// What decodes must encode to a canonical form that decodes to the same bytes again.
template <typename Decode, typename Encode>
void roundTrip(pv::ByteView input, Decode decode, Encode encode)
{
    try {
        const pv::Bytes once = encode(decode(input));
        if (encode(decode(once)) != once) __builtin_trap();
    } catch (const pv::FormatError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace pv::method_codec;
    const pv::ByteView input(data, size);
    roundTrip(input, decodeValue, encodeValue);
    roundTrip(input, decodeCall, encodeCall);
    roundTrip(input, decodeResponse, encodeResponse);
    return 0;
}
