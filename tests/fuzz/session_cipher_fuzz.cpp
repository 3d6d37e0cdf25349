// The session cipher's frame reader on arbitrary frames, and its writer on arbitrary plaintexts.
#include "app/services/crypto/authentication_error.h"
#include "app/services/crypto/session_cipher.h"
#include "app/util/format_error.h"
#include "app/util/utf8.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The seed frames were made under this key, so the fuzzer starts from frames that pass the tag.
    static const pv::Bytes key(32, 0x5a);
    static pv::SessionCipher controller(key, pv::SessionCipher::controllerDirection);
    static pv::SessionCipher host(key, pv::SessionCipher::hostDirection);
    const pv::ByteView input(data, size);

    try {
        const pv::Bytes plain = host.decrypt(input);
        if (size < pv::SessionCipher::minFrameSize || plain.size() + pv::SessionCipher::minFrameSize != size)
            __builtin_trap();
        try {
            if (host.decryptText(input) != pv::toText(plain)) __builtin_trap();
        } catch (const pv::FormatError&) {
            if (pv::isValidUtf8(pv::toText(plain))) __builtin_trap();
        }
    } catch (const pv::FormatError&) {
        if (size >= pv::SessionCipher::minFrameSize) __builtin_trap();
    } catch (const pv::AuthenticationError&) {
    }

    const pv::Bytes frame = controller.encrypt(input);
    if (host.decrypt(frame) != pv::Bytes(input.begin(), input.end())) __builtin_trap();
    return 0;
}
