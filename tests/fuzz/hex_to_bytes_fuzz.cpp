// The hex reader of stored password hashes.
#include "app/services/crypto/crypto_primitives.h"
#include "app/services/crypto/crypto_service.h"
#include "app/util/format_error.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const pv::Bytes bytes = pv::CryptoService::hexToBytes(text);
        if (bytes.size() != size / 2) __builtin_trap();
        // Reading back what it read gives the digits it used, in lower case.
        std::string used(text.substr(0, bytes.size() * 2));
        for (char& c : used) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (pv::crypto::toHex(bytes) != used) __builtin_trap();
    } catch (const pv::FormatError&) {
    }
    return 0;
}
