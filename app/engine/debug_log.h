#pragma once

#include <functional>
#include <string_view>

namespace pv {

// The program's debug log: one line per call, to standard error. Callers put the fixed prefix of
// their subsystem first ("secure storage write failed: ", "peraview: ", …). Never pass a secret.
void debugLog(std::string_view line);

// Tests capture the lines instead; an empty function restores standard error.
void setDebugLogSinkForTests(std::function<void(std::string_view)> sink);

}  // namespace pv
