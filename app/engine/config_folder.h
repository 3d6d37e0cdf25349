#pragma once

#include <filesystem>

namespace pv {

// The application's per-user configuration folder: "peraview" (or "peraview-<profile>") in the XDG configuration folder
// (~/.config/peraview). Not created here.
std::filesystem::path configFolder();

}  // namespace pv
