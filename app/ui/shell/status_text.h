#pragma once

#include <QString>

#include "app/models/app_settings.h"
#include "app/services/signaling/signaling_status.h"

namespace pv {

class L10n;

// The one-line state of this device towards callers, shown by the side bar and the tray.
QString statusText(const L10n& l10n, const AppSettings& settings, SignalingStatus status);
// The status dot is lit: reachable and accepting.
bool statusLit(const AppSettings& settings, SignalingStatus status);

}  // namespace pv
