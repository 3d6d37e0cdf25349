#include "host/services/screen_backend.h"

#include <string>

namespace pv {

std::vector<DesktopSource> ScreenBackend::desktopSources()
{
    std::vector<ScreenRect> rects = monitors();
    if (rects.empty()) rects.push_back(wholeScreen());
    std::vector<DesktopSource> out;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const ScreenRect& r = rects[i];
        out.push_back(
            {"screen:" + std::to_string(i), "Screen " + std::to_string(i + 1), r.left, r.top, r.width, r.height});
    }
    return out;
}

}  // namespace pv
