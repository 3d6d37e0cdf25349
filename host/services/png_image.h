#pragma once

#include "app/util/bytes.h"

#include <optional>

class QImage;

namespace pv {

// One PNG file holding the image; nullopt when the image is null or encoding fails. Any thread.
std::optional<Bytes> encodePng(const QImage& image);

}  // namespace pv
