/*
 * Maps each quality mode to one fixed set of encoding limits and writes them onto every encoding
 * of a sender's parameters. withQuality writes them as they are; withTarget swaps in the adapter's
 * bitrate, frame rate and scale. adaptationRange hands the same numbers to the adapter as its
 * bounds.
 */
#include "app/services/session/quality_encoding.h"

namespace pv {

RtpEncodingParameters qualityEncoding(QualityMode mode)
{
    switch (mode) {
        case QualityMode::fluid:
            return {.maxBitrate = 8'000'000, .minBitrate = 1'000'000, .maxFramerate = 60, .scaleResolutionDownBy = 1.5};
        case QualityMode::quality:
            return {
                .maxBitrate = 25'000'000, .minBitrate = 2'500'000, .maxFramerate = 30, .scaleResolutionDownBy = 1.0};
        case QualityMode::balanced:
            break;
    }
    // Balanced, and any value outside the enum, get 2 to 12 Mbit/s at 30 fps and full resolution.
    return {.maxBitrate = 12'000'000, .minBitrate = 2'000'000, .maxFramerate = 30, .scaleResolutionDownBy = 1.0};
}

RtpParameters withQuality(RtpParameters parameters, QualityMode mode)
{
    for (RtpEncodingParameters& encoding : parameters.encodings) encoding = qualityEncoding(mode);
    return parameters;
}

BitrateAdapter::Range adaptationRange(QualityMode mode)
{
    const RtpEncodingParameters e = qualityEncoding(mode);
    // qualityEncoding sets all four fields for every mode, so these fallbacks are not reached by
    // its results.
    return {.minBitrate = e.minBitrate.value_or(0),
            .maxBitrate = e.maxBitrate.value_or(0),
            .maxFrameRate = e.maxFramerate.value_or(30),
            .scaleDownBy = e.scaleResolutionDownBy.value_or(1.0)};
}

RtpParameters withTarget(RtpParameters parameters, QualityMode mode, const SendTarget& target)
{
    RtpEncodingParameters e = qualityEncoding(mode);
    // The mode's minimum bitrate stays and only the ceiling moves. Example: fluid with a 4 Mbit/s
    // target gives a minimum of 1 Mbit/s and a maximum of 4 Mbit/s.
    e.maxBitrate = target.bitrate;
    e.maxFramerate = target.frameRate;
    e.scaleResolutionDownBy = target.scaleDownBy;
    for (RtpEncodingParameters& encoding : parameters.encodings) encoding = e;
    return parameters;
}

}  // namespace pv
