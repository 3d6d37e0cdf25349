#pragma once

#include <string_view>

namespace pv {

// The picture-quality trade-off the controller picks; travels by name. New sessions start balanced.
enum class QualityMode { fluid, balanced, quality };

std::string_view qualityModeName(QualityMode mode);
// Any other text counts as balanced.
QualityMode parseQualityMode(std::string_view name);

}  // namespace pv
