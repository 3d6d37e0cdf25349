/*
 * Joins and splits host paths as plain strings, taking the separator from the path itself.
 */
#include "app/ui/session/remote_paths.h"

namespace pv::remote_paths {
namespace {
char separatorOf(const std::string& p) { return p.find('\\') != std::string::npos ? '\\' : '/'; }
}  // namespace

std::string join(const std::string& base, const std::string& name)
{
    if (base.empty()) return name;
    const char sep = separatorOf(base);
    if (base.back() == sep) return base + name;
    return base + sep + name;
}

std::string parent(const std::string& path)
{
    const char sep = separatorOf(path);
    std::string p = path;
    if (p.size() > 1 && p.back() == sep) p.pop_back();
    const auto last = p.rfind(sep);
    if (last == std::string::npos || last == 0) return {};
    return p.substr(0, last);
}

}  // namespace pv::remote_paths
