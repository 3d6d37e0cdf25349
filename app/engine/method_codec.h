#pragma once

#include "app/engine/method_value.h"
#include "app/util/bytes.h"

#include <string>

namespace pv {

// A method call: the method's name and one argument value (null when the caller gave none).
struct MethodCall {
    std::string method;
    MethodValue argument;
};

// An error answer: a short machine-readable code, a message for people and optional details.
struct MethodError {
    std::string code;
    std::string message;
    MethodValue details;

    bool operator==(const MethodError&) const = default;
};

// What a method call came back with: a value, an error, or "not implemented" (also the answer when
// the channel has no handler at all). Default-constructed: not implemented.
class MethodResponse {
public:
    enum class Kind { Success, Error, NotImplemented };

    MethodResponse() = default;
    static MethodResponse success(MethodValue value) { return MethodResponse(Kind::Success, std::move(value), {}); }
    static MethodResponse failure(MethodError error) { return MethodResponse(Kind::Error, {}, std::move(error)); }
    static MethodResponse notImplemented() { return {}; }

    Kind kind() const { return kind_; }
    bool isSuccess() const { return kind_ == Kind::Success; }
    bool isError() const { return kind_ == Kind::Error; }
    bool isNotImplemented() const { return kind_ == Kind::NotImplemented; }
    // The success value (null for the other kinds).
    const MethodValue& value() const { return value_; }
    MethodValue takeValue() { return std::move(value_); }
    // The error (empty for the other kinds).
    const MethodError& error() const { return error_; }

    bool operator==(const MethodResponse&) const = default;

private:
    MethodResponse(Kind kind, MethodValue value, MethodError error)
        : kind_(kind), value_(std::move(value)), error_(std::move(error))
    {
    }
    Kind kind_ = Kind::NotImplemented;
    MethodValue value_;
    MethodError error_;
};

// The standard binary encoding of method-channel values, calls and answers.
//
// A value is a type byte and its body: 0 null, 1 true, 2 false, 3 int32 (4 bytes little-endian),
// 4 int64 (8 bytes little-endian), 6 double (IEEE-754, 8 bytes little-endian), 7 string (size, UTF-8),
// 8 bytes (size, raw), 12 list (count, values), 13 map (count, then key and value per entry; keys are
// strings). Sizes and counts are unsigned LEB128. A call is the method name as a string value, then
// the argument value. An answer is 0 and the value (success), or 1, the code and message as string
// values and the details value (error); an empty answer means "not implemented".
//
// Decoders accept nothing else: a wrong type byte, a size past the end, trailing bytes or lists and
// maps nested more than 64 deep throw FormatError. Pure functions; any thread.
namespace method_codec {

inline constexpr int maxDepth = 64;

Bytes encodeValue(const MethodValue& value);
MethodValue decodeValue(ByteView bytes);

Bytes encodeCall(const MethodCall& call);
MethodCall decodeCall(ByteView bytes);

Bytes encodeSuccess(const MethodValue& value);
Bytes encodeError(const MethodError& error);
// The empty answer.
inline Bytes encodeNotImplemented()
{
    return {};
}
Bytes encodeResponse(const MethodResponse& response);
MethodResponse decodeResponse(ByteView bytes);

}  // namespace method_codec
}  // namespace pv
