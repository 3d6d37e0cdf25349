#pragma once

#include <string>

namespace pv::remote_paths {

// Paths on the host as the host spells them, without knowing its system: "\" when the path has one,
// else "/". The empty path is the list of roots.
std::string join(const std::string& base, const std::string& name);
// C:\Users\Ann → C:\Users → C: ; C:\ and /home → the roots ("").
std::string parent(const std::string& path);

}  // namespace pv::remote_paths
