/*
 * Implements the wire format with a byte-appending Writer and a bounds-checked Reader over a
 * ByteView. Each public function builds one Writer or Reader and handles the parts in a fixed
 * order: for a call, the method string then the argument; for an answer, a kind byte then its
 * parts. Every decoder ends with expectEnd, so leftover bytes fail. The Reader throws FormatError
 * at the first inconsistency, so a partial result is never returned.
 */
#include "app/engine/method_codec.h"

#include "app/util/format_error.h"

#include <bit>
#include <cstring>

namespace pv::method_codec {
namespace {

// Type bytes 5 and 9 to 11 are not listed, so the reader's default case rejects them as unknown.
enum Tag : std::uint8_t {
    Null = 0,
    True = 1,
    False = 2,
    Int32 = 3,
    Int64 = 4,
    Double = 6,
    String = 7,
    ByteString = 8,
    List = 12,
    Map = 13,
};

class Writer {
public:
    void byte(std::uint8_t b) { out_.push_back(b); }
    void size(std::uint64_t n)
    {
        // Unsigned LEB128, low seven bits first, with the high bit set when more follow: 300
        // becomes 0xAC 0x02. The do-while still writes one byte for 0.
        do {
            std::uint8_t b = n & 0x7f;
            n >>= 7;
            if (n) b |= 0x80;
            byte(b);
        } while (n);
    }
    void fixed(std::uint64_t v, int count)
    {
        // Little-endian: the low byte comes first, so int32 -1, as 0xFFFFFFFF, is written as four
        // 0xFF bytes.
        for (int i = 0; i < count; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void raw(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), p, p + n);
    }
    void string(const std::string& s)
    {
        byte(String);
        size(s.size());
        raw(s.data(), s.size());
    }
    void value(const MethodValue& v)
    {
        switch (v.type()) {
            case MethodValue::Type::Null:
                byte(Null);
                break;
            case MethodValue::Type::Bool:
                byte(*v.getIf<bool>() ? True : False);
                break;
            case MethodValue::Type::Int32:
                byte(Int32);
                // Going through uint32 gives the two's-complement bits of the value, exactly four
                // bytes of them.
                fixed(static_cast<std::uint32_t>(*v.getIf<std::int32_t>()), 4);
                break;
            case MethodValue::Type::Int64:
                byte(Int64);
                fixed(static_cast<std::uint64_t>(*v.getIf<std::int64_t>()), 8);
                break;
            case MethodValue::Type::Double:
                byte(Double);
                // bit_cast keeps the exact IEEE bits, so NaN payloads and -0.0 survive a round
                // trip.
                fixed(std::bit_cast<std::uint64_t>(*v.getIf<double>()), 8);
                break;
            case MethodValue::Type::String:
                string(*v.getIf<std::string>());
                break;
            case MethodValue::Type::Bytes: {
                const Bytes& b = *v.getIf<Bytes>();
                byte(ByteString);
                size(b.size());
                raw(b.data(), b.size());
                break;
            }
            case MethodValue::Type::List: {
                const auto& list = *v.getIf<MethodValue::List>();
                byte(List);
                size(list.size());
                for (const auto& item : list) value(item);
                break;
            }
            case MethodValue::Type::Map: {
                const auto& map = *v.getIf<MethodValue::Map>();
                byte(Map);
                size(map.size());
                for (const auto& [key, item] : map) {
                    // Keys are written as full string values with tag 7, which Reader::string
                    // requires when decoding.
                    string(key);
                    value(item);
                }
                break;
            }
        }
    }
    Bytes take() { return std::move(out_); }

private:
    Bytes out_;
};

class Reader {
public:
    explicit Reader(ByteView in) : in_(in) {}

    bool atEnd() const { return pos_ == in_.size(); }
    void expectEnd() const
    {
        if (!atEnd()) throw FormatError("method codec: trailing bytes");
    }
    std::uint8_t byte()
    {
        if (atEnd()) throw FormatError("method codec: unexpected end");
        return in_[pos_++];
    }
    std::uint64_t fixed(int count)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < count; ++i) v |= std::uint64_t(byte()) << (8 * i);
        return v;
    }
    // A size that cannot exceed the bytes left (every element takes at least one byte).
    std::size_t size()
    {
        // Each byte adds seven bits. The shift check allows at most ten bytes, so an endless run
        // of continuation bytes cannot shift past 64 bits.
        std::uint64_t n = 0;
        for (int shift = 0;; shift += 7) {
            if (shift > 63) throw FormatError("method codec: size too long");
            const std::uint8_t b = byte();
            n |= std::uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) break;
        }
        // pos_ never passes the end, so the subtraction cannot wrap. Bounding counts by the bytes
        // left keeps reserve() below the input length, since every element takes at least one
        // byte.
        if (n > in_.size() - pos_) throw FormatError("method codec: size past the end");
        return static_cast<std::size_t>(n);
    }
    std::string stringBody()
    {
        const std::size_t n = size();
        // size() has already checked that n bytes remain.
        std::string s(reinterpret_cast<const char*>(in_.data() + pos_), n);
        pos_ += n;
        return s;
    }
    std::string string()
    {
        if (byte() != String) throw FormatError("method codec: expected a string");
        return stringBody();
    }
    MethodValue value(int depth = 0)
    {
        switch (byte()) {
            case Null:
                return {};
            case True:
                return true;
            case False:
                return false;
            case Int32:
                // Read back through uint32 to restore the sign: 0xFFFFFFFF becomes -1.
                return static_cast<std::int32_t>(static_cast<std::uint32_t>(fixed(4)));
            case Int64:
                return static_cast<std::int64_t>(fixed(8));
            case Double:
                return std::bit_cast<double>(fixed(8));
            case String:
                return stringBody();
            case ByteString: {
                const std::size_t n = size();
                Bytes b(in_.begin() + pos_, in_.begin() + pos_ + n);
                pos_ += n;
                return b;
            }
            case List: {
                // Depth is checked before any child is read. The top value is at depth 0, so 64
                // nested containers decode and the 65th throws, which bounds the recursion.
                if (depth >= maxDepth) throw FormatError("method codec: nested too deep");
                const std::size_t n = size();
                MethodValue::List list;
                list.reserve(n);
                for (std::size_t i = 0; i < n; ++i) list.push_back(value(depth + 1));
                return list;
            }
            case Map: {
                if (depth >= maxDepth) throw FormatError("method codec: nested too deep");
                const std::size_t n = size();
                MethodValue::Map map;
                // Duplicate keys are kept as separate entries; MethodValue::find returns the
                // first.
                map.reserve(n);
                for (std::size_t i = 0; i < n; ++i) {
                    // The key is read before its value, and it must carry the string tag.
                    std::string key = string();
                    map.emplace_back(std::move(key), value(depth + 1));
                }
                return map;
            }
            default:
                throw FormatError("method codec: unknown type byte");
        }
    }

private:
    ByteView in_;
    std::size_t pos_ = 0;
};

}  // namespace

Bytes encodeValue(const MethodValue& value)
{
    Writer w;
    w.value(value);
    return w.take();
}

MethodValue decodeValue(ByteView bytes)
{
    Reader r(bytes);
    MethodValue v = r.value();
    // A buffer must hold exactly one value.
    r.expectEnd();
    return v;
}

Bytes encodeCall(const MethodCall& call)
{
    Writer w;
    w.string(call.method);
    w.value(call.argument);
    return w.take();
}

MethodCall decodeCall(ByteView bytes)
{
    Reader r(bytes);
    MethodCall call;
    // The method name comes first as a string value, then the single argument value.
    call.method = r.string();
    call.argument = r.value();
    r.expectEnd();
    return call;
}

Bytes encodeSuccess(const MethodValue& value)
{
    Writer w;
    // Kind byte 0 marks success and is followed directly by the value.
    w.byte(0);
    w.value(value);
    return w.take();
}

Bytes encodeError(const MethodError& error)
{
    Writer w;
    w.byte(1);
    w.string(error.code);
    w.string(error.message);
    w.value(error.details);
    return w.take();
}

Bytes encodeResponse(const MethodResponse& response)
{
    switch (response.kind()) {
        case MethodResponse::Kind::Success:
            return encodeSuccess(response.value());
        case MethodResponse::Kind::Error:
            return encodeError(response.error());
        case MethodResponse::Kind::NotImplemented:
            // NotImplemented breaks out of the switch to the empty encoding.
            break;
    }
    return encodeNotImplemented();
}

MethodResponse decodeResponse(ByteView bytes)
{
    // Checked before any byte is read, so an empty answer means not implemented rather than an
    // unexpected end.
    if (bytes.empty()) return MethodResponse::notImplemented();
    Reader r(bytes);
    switch (r.byte()) {
        case 0: {
            MethodValue v = r.value();
            r.expectEnd();
            return MethodResponse::success(std::move(v));
        }
        case 1: {
            MethodError e;
            e.code = r.string();
            e.message = r.string();
            e.details = r.value();
            r.expectEnd();
            return MethodResponse::failure(std::move(e));
        }
        default:
            // Any kind byte other than 0 or 1 is a format error, not a not-implemented answer.
            throw FormatError("method codec: unknown answer kind");
    }
}

}  // namespace pv::method_codec
