/*
 * Converts quality modes to and from the names they travel under; unknown names and out-of-enum
 * values both come out as balanced.
 */
#include "app/services/session/quality_mode.h"

namespace pv {

std::string_view qualityModeName(QualityMode mode)
{
    switch (mode) {
        case QualityMode::fluid:
            return "fluid";
        case QualityMode::quality:
            return "quality";
        case QualityMode::balanced:
            break;
    }
    return "balanced";
}

QualityMode parseQualityMode(std::string_view name)
{
    if (name == "fluid") return QualityMode::fluid;
    if (name == "quality") return QualityMode::quality;
    return QualityMode::balanced;
}

}  // namespace pv
