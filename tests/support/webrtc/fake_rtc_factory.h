#pragma once

#include "app/services/webrtc/rtc_factory.h"
#include "tests/support/webrtc/fake_media_devices.h"
#include "tests/support/webrtc/fake_peer_connection.h"

#include <QPointer>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pv {

// The WebRTC layer for unit tests of the session engine: every connection is a FakePeerConnection
// (kept reachable through `connections` while it lives), capture is FakeMediaDevices.
class FakeRtcFactory final : public RtcFactory {
public:
    std::unique_ptr<PeerConnection> createPeerConnection(const RtcConfiguration& configuration) override
    {
        if (createError) throw RtcError(*createError);
        auto pc = std::make_unique<FakePeerConnection>(configuration);
        if (sdpOfNewConnections) pc->nextSdp = *sdpOfNewConnections;
        pc->hold = holdOfNewConnections;
        connections.emplace_back(pc.get());
        return pc;
    }
    MediaDevices& mediaDevices() override { return devices; }

    FakePeerConnection* last() const { return connections.empty() ? nullptr : connections.back().data(); }

    FakeMediaDevices devices;
    std::vector<QPointer<FakePeerConnection>> connections;
    std::optional<std::string> createError;
    // The SDP the connections made from now on offer and answer with.
    std::optional<std::string> sdpOfNewConnections;
    // The operations that the connections made from now on hold (FakePeerConnection::hold).
    std::set<std::string> holdOfNewConnections;
};

}  // namespace pv
