/*
 * Wraps the OpenSSL block codec. encodeUrl swaps the two alphabet characters after standard
 * encoding. decode maps either alphabet back to the standard one, checks and restores the padding,
 * then decodes in one block.
 */
#include "app/util/base64.h"

#include "app/util/format_error.h"

#include <openssl/evp.h>

#include <algorithm>

namespace pv::base64 {

std::string encode(ByteView bytes)
{
    // There is room for 4 characters per started 3-byte group, so 5 bytes take 8 characters; the
    // resize to n keeps only what was written.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string encodeUrl(ByteView bytes)
{
    std::string out = encode(bytes);
    std::replace(out.begin(), out.end(), '+', '-');
    std::replace(out.begin(), out.end(), '/', '_');
    return out;
}

Bytes decode(std::string_view text)
{
    std::string s(text);
    std::size_t padding = 0;
    // At most two '=' can be padding; a third stays in the text and then fails the character
    // check.
    while (!s.empty() && s.back() == '=' && padding < 2) {
        s.pop_back();
        ++padding;
    }
    for (char& c : s) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
        else if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                   c == '/'))
            throw FormatError("invalid base64 character");
    }
    const std::size_t rest = s.size() % 4;
    // A remainder of 1 leaves only six bits, less than a byte, so no encoding can produce it.
    if (rest == 1) throw FormatError("invalid base64 length");
    // Written padding must be exactly what the length lacks: two leftover characters take two '='
    // and no other count, though none at all is also accepted.
    if (padding != 0 && padding != (4 - rest) % 4) throw FormatError("invalid base64 padding");
    const std::size_t missing = rest == 0 ? 0 : 4 - rest;
    // Stripping and then re-adding the padding makes the later subtraction the same whether or not
    // the text arrived padded; an empty text decodes to no bytes.
    s.append(missing, '=');

    Bytes out(s.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(s.data()),
                                  static_cast<int>(s.size()));
    if (n < 0) throw FormatError("invalid base64");
    // EVP_DecodeBlock counts the padding as zero bytes.
    out.resize(static_cast<std::size_t>(n) - missing);
    return out;
}

}  // namespace pv::base64
