/*
 * Turns a RoutedFrame into nine length-prefixed fields in a fixed order and parses that form back.
 * decode must read the fields in the same order that encode writes them. The effect travels as a
 * single raw byte, and hops travels as decimal text.
 */
#include "server/signaling/cluster_link.h"

#include <charconv>

namespace pv::server {
namespace {

// Fields as "<length>:<bytes>", so no byte of a field can be mistaken for a separator.
void put(std::string& out, std::string_view field)
{
    // For example, "ab" becomes "2:ab", and an empty field becomes "0:".
    out += std::to_string(field.size());
    out += ':';
    out += field;
}

bool take(std::string_view& in, std::string_view& field)
{
    std::size_t length = 0;
    const auto [end, ec] = std::from_chars(in.data(), in.data() + in.size(), length);
    // Fails on a missing or non-numeric length, on input that ends right after the digits, or on
    // any character other than ':' after them.
    if (ec != std::errc() || end == in.data() + in.size() || *end != ':') return false;
    const std::size_t start = static_cast<std::size_t>(end - in.data()) + 1;
    // Rejects a length that runs past the rest of the input, such as "5:abc".
    if (in.size() - start < length) return false;
    field = in.substr(start, length);
    in.remove_prefix(start + length);
    return true;
}

}  // namespace

std::string RoutedFrame::encode() const
{
    std::string out;
    out.reserve(text.size() + type.size() + to.size() + req.size() + controllerId.size() + hostId.size() +
                origin.size() + 32);
    put(out, type);
    put(out, to);
    put(out, req);
    // Writes the first byte of the effect's object representation, which decode reads back as
    // f[3][0].
    put(out, std::string_view(reinterpret_cast<const char*>(&effect), 1));
    put(out, controllerId);
    put(out, hostId);
    put(out, origin);
    put(out, std::to_string(hops));
    put(out, text);
    return out;
}

std::optional<RoutedFrame> RoutedFrame::decode(std::string_view in)
{
    std::string_view f[9];
    for (auto& field : f)
        if (!take(in, field)) return std::nullopt;
    // Bytes left after the ninth field, or an effect field that is not exactly one byte long,
    // reject the whole frame.
    if (!in.empty() || f[3].size() != 1) return std::nullopt;
    RoutedFrame r;
    r.type = f[0];
    r.to = f[1];
    r.req = f[2];
    r.effect = static_cast<Effect>(f[3][0]);
    r.controllerId = f[4];
    r.hostId = f[5];
    r.origin = f[6];
    // The result of from_chars is not checked here, so a hops field that does not parse leaves
    // r.hops at its initial value.
    std::from_chars(f[7].data(), f[7].data() + f[7].size(), r.hops);
    r.text = f[8];
    return r;
}

}  // namespace pv::server
