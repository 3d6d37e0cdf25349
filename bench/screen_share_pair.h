#pragma once

// The host's real screen shared to the controller over a connected pair of peers in this process,
// as the benchmarks of the picture's path set it up.
#include "app/services/webrtc/media_constraints.h"
#include "tests/app/services/webrtc/peer_pair.h"

#include <memory>

namespace pv::bench {

struct SharedScreen {
    std::shared_ptr<MediaStream> captured;  // the host's capture
    std::shared_ptr<MediaStream> shown;     // the controller's stream; null when the pair did not connect
};

// The screen at the balanced mode (12 Mbit/s, 30 fps) beside a control channel, the pair connected.
inline SharedScreen shareScreen(test::PeerPair& pair, bool cursorShown)
{
    DisplayMediaConstraints screen;
    screen.frameRate = 30;
    screen.cursorShown = cursorShown;
    auto stream = QCoro::waitFor(pair.factory.mediaDevices().getDisplayMedia(screen));
    auto sender = pair.host->addTrack(stream->tracks().at(0), stream);
    RtpParameters balanced{{RtpEncodingParameters{12'000'000, 2'000'000, 30.0, 1.0}}};
    QCoro::waitFor(sender->setParameters(balanced));
    pair.controller->createDataChannel("control", {true, {}});
    pair.controller->addReceiveOnlyTransceiver(MediaKind::video);
    if (!pair.negotiateAndConnect() || !test::waitUntil([&] { return !pair.controllerStreams.empty(); }))
        return {stream, nullptr};
    return {stream, pair.controllerStreams.front()};
}

}  // namespace pv::bench
