#pragma once

#include "app/util/bytes.h"

#include <string>
#include <string_view>

namespace pv::base64 {

// Standard alphabet, with padding.
std::string encode(ByteView bytes);
// URL-safe alphabet ('-' and '_'), with padding.
std::string encodeUrl(ByteView bytes);

// Accepts either alphabet, with or without the trailing padding; throws FormatError otherwise.
Bytes decode(std::string_view text);

}  // namespace pv::base64
