#pragma once

#include "app/services/session/quality_mode.h"
#include "app/services/webrtc/bitrate_adapter.h"
#include "app/services/webrtc/rtc_types.h"

namespace pv {

// The encoder settings of a quality mode, applied to every encoding of every video sender: the
// frame-rate ceiling (60 is the system's, the sharper modes stay at 30), the bitrate range and the
// resolution scale-down.
RtpEncodingParameters qualityEncoding(QualityMode mode);

// `parameters` with each of its encodings set to the mode's settings.
RtpParameters withQuality(RtpParameters parameters, QualityMode mode);

// What the link adaptation may move within: the mode's bitrate range, frame rate and scale.
BitrateAdapter::Range adaptationRange(QualityMode mode);
// The mode's settings with the adaptation's bitrate, frame rate and scale, on each encoding.
RtpParameters withTarget(RtpParameters parameters, QualityMode mode, const SendTarget& target);

}  // namespace pv
