#pragma once

#include "app/engine/method_call.h"
#include "app/engine/method_response.h"
#include "app/util/bytes.h"

namespace pv {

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
