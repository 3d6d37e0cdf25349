/*
 * Pairs native screens with capture sources by position. Each source's id is written onto its
 * screen only when the counts match, no screen has an id yet, and every size known on both sides
 * agrees; otherwise nothing is written.
 */
#include "app/services/session/screen_sources.h"

namespace pv {

bool pairWithCaptureSources(std::vector<ScreenInfo>& screens, const std::vector<DesktopSource>& sources)
{
    if (screens.empty() || screens.size() != sources.size()) return false;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const ScreenInfo& screen = screens[i];
        const DesktopSource& source = sources[i];
        if (screen.sourceId) return false;
        const bool sizesKnown = screen.width > 0 && screen.height > 0 && source.width > 0 && source.height > 0;
        if (sizesKnown && (screen.width != source.width || screen.height != source.height)) return false;
    }
    for (std::size_t i = 0; i < screens.size(); ++i) screens[i].sourceId = sources[i].id;
    return true;
}

}  // namespace pv
