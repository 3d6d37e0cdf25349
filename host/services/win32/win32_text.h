#pragma once

#include <string>
#include <string_view>

namespace pv {

// UTF-8 and UTF-16 conversions for the Win32 calls; malformed input becomes U+FFFD. Any thread.
std::wstring toUtf16(std::string_view utf8);
std::string toUtf8(std::wstring_view utf16);

// "error <GetLastError()>" for log lines.
std::string lastErrorText();

}  // namespace pv
