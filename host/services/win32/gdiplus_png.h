#pragma once

#include "app/util/bytes.h"

#include <windows.h>

#include <optional>

namespace pv {

// One PNG file of the bitmap, encoded with GDI+ (started and shut down within the call); nullopt
// when GDI+ does not start, has no PNG encoder or fails to encode. The bitmap must not be selected
// into a device context. Main thread only.
std::optional<Bytes> encodePngWithGdiplus(HBITMAP bitmap);

}  // namespace pv
