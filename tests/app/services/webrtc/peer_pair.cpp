/*
 * Builds two peer connections from one test factory and wires them to each other in the
 * constructor. Each side's ICE candidates are added straight to the other side, and every state
 * change, incoming data channel, track, stream and removed track is appended to the pair's vectors
 * for tests to inspect. negotiate runs the offer/answer exchange with the controller offering.
 * negotiateAndConnect then pumps the event loop until both sides report connected, and the
 * destructor closes both connections before returning.
 */
#include "peer_pair.h"

#include <qcoro/qcorotask.h>

#include <iostream>

namespace pv::test {

// Only the loopback address is given as a local address, so gathered candidates stay on this
// machine.
RtcConfiguration PeerPair::loopback()
{
    RtcConfiguration c;
    c.localAddresses = {"127.0.0.1"};
    return c;
}

// controller and host are made by the factory in the initialiser list, so the factory must be
// declared before them in the struct, as it is.
PeerPair::PeerPair(RtcConfiguration configuration, gst::MediaOptions media)
    : factory(media),
      controller(factory.createPeerConnection(configuration)),
      host(factory.createPeerConnection(configuration))
{
    auto* c = controller.get();
    auto* h = host.get();
    // The controller's candidates are recorded before being handed over; waitFor makes each add
    // finish before the slot returns, so candidates reach the other side in the order they were
    // emitted.
    QObject::connect(c, &PeerConnection::iceCandidate, h, [this, h](const IceCandidate& cand) {
        controllerCandidates.push_back(cand);
        QCoro::waitFor(h->addIceCandidate(cand));
    });
    QObject::connect(h, &PeerConnection::iceCandidate, c,
                     [c](const IceCandidate& cand) { QCoro::waitFor(c->addIceCandidate(cand)); });
    QObject::connect(c, &PeerConnection::connectionStateChanged,
                     [this](PeerConnectionState s) { controllerStates.push_back(s); });
    QObject::connect(h, &PeerConnection::connectionStateChanged,
                     [this](PeerConnectionState s) { hostStates.push_back(s); });
    QObject::connect(h, &PeerConnection::dataChannel,
                     [this](std::shared_ptr<DataChannel> ch) { hostChannels.push_back(ch); });
    // One track event appends one track but every stream it belongs to, so the stream vectors can
    // grow faster than the track vectors.
    QObject::connect(c, &PeerConnection::track, [this](auto track, auto streams) {
        controllerTracks.push_back(track);
        for (auto& s : streams) controllerStreams.push_back(s);
    });
    QObject::connect(h, &PeerConnection::track, [this](auto track, auto streams) {
        hostTracks.push_back(track);
        for (auto& s : streams) hostStreams.push_back(s);
    });
    QObject::connect(h, &PeerConnection::trackRemoved, [this](auto track) { hostRemovedTracks.push_back(track); });
}

PeerPair::~PeerPair()
{
    // The checks skip a connection that is already gone; each close is awaited so nothing runs on
    // after the pair is destroyed.
    if (controller) QCoro::waitFor(controller->close());
    if (host) QCoro::waitFor(host->close());
}

// The steps must run in this order: the host can only answer once the offer is its remote
// description. The first step that throws skips the rest, and the error is logged and reported as
// false.
QCoro::Task<bool> PeerPair::negotiate()
{
    try {
        const SessionDescription offer = co_await controller->createOffer();
        co_await controller->setLocalDescription(offer);
        co_await host->setRemoteDescription(offer);
        const SessionDescription answer = co_await host->createAnswer();
        co_await host->setLocalDescription(answer);
        co_await controller->setRemoteDescription(answer);
        co_return true;
    } catch (const std::exception& e) {
        std::cerr << "negotiation failed: " << e.what() << "\n";
        co_return false;
    }
}

bool PeerPair::negotiateAndConnect()
{
    // && short-circuits, so a failed negotiation returns false without waiting; otherwise
    // waitUntil's default ten-second limit applies.
    return QCoro::waitFor(negotiate()) && waitUntil([this] { return bothConnected(); });
}

bool PeerPair::bothConnected() const
{
    return controller->connectionState() == PeerConnectionState::connected &&
           host->connectionState() == PeerConnectionState::connected;
}

}  // namespace pv::test
