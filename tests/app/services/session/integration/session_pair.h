#pragma once

#include <QObject>
#include <QPointer>

#include "app/engine/binary_messenger.h"
#include "app/engine/clock.h"
#include "app/services/crypto/crypto_service.h"
#include "app/services/native/input_injector.h"
#include "app/services/session/session_engine.h"
#include "app/services/signaling/signaling_client.h"
#include "app/services/webrtc/gst_rtc_factory.h"
#include "tests/server/integration/server_process.h"
#include "tests/support/engine/fake_clipboard.h"
#include "tests/support/webrtc/test_rtc_factory.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pv::test {

// The WebRTC layer restricted to 127.0.0.1: libnice leaves loopback out of the interfaces it gathers on,
// and the test's network namespace has nothing else.
class LoopbackRtcFactory final : public RtcFactory {
public:
    // Test media by default (camera, microphone and screen).
    explicit LoopbackRtcFactory(gst::MediaOptions media = {
                                    .fakeMedia = true, .realScreen = false, .pulseAudio = false});
    std::unique_ptr<PeerConnection> createPeerConnection(const RtcConfiguration& configuration) override;
    MediaDevices& mediaDevices() override { return inner_.mediaDevices(); }

    // Only relayed candidates (ICE transport policy "relay"), for sessions that must go through TURN.
    bool relayOnly = false;
    // Shorter silences before the liveness reports "disconnected" and "failed" (tests of a vanished peer).
    std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> silence;
    // Every connection made, while it lives.
    std::vector<QPointer<PeerConnection>> made;
    // Makes a connection stop answering and sending heartbeats: a peer that vanished without a word.
    static void freeze(PeerConnection& connection);
    // Labels of the connection's open data channels, sorted.
    static std::vector<std::string> openChannels(PeerConnection& connection);

private:
    TestRtcFactory inner_;
};

// One installation of the application as far as a session needs it: its own signaling client
// (registered with the real service), WebRTC factory on webrtcbin with test media, clipboard, native
// input channel and device key.
struct Installation {
    Installation(const server::ServerProcess& server, std::string name, gst::MediaOptions media);
    // Registers with the service; false when no "registered" came.
    bool registerDevice();
    SessionServices services();
    SessionIdentity identity() const { return {id, keys, name}; }

    CryptoService crypto;
    SignalingClient signaling;
    LoopbackRtcFactory rtc;
    FakeClipboard clipboard;
    BinaryMessenger messenger;
    InputInjector input{messenger};
    DeviceKeyPair keys;
    std::string name;
    std::string id;  // from the service
};

// A controller and a host installation through one real peraview-server (TLS with its development
// certificate) in the same process. The host answers requests the way the application does: the proof is
// checked on a short-lived engine, which refuses a wrong password with "bad_password"; an accepted request
// gets a new host engine that starts at once with the rights asked for (or `grant` when set).
class SessionPair final : public QObject {
    Q_OBJECT
public:
    // hostMedia: how the host captures (its screen can be the real X display). `serverArgs` are added
    // to the service's command line (e.g. its TURN relay).
    explicit SessionPair(const std::filesystem::path& dir, gst::MediaOptions hostMedia = testMedia(),
                         std::vector<std::string> serverArgs = {});
    static gst::MediaOptions testMedia()
    {
        return testMediaOptions({.fakeMedia = true, .realScreen = false, .pulseAudio = false});
    }
    ~SessionPair() override;

    // Registers both sides; false on failure.
    bool start();
    std::unique_ptr<SessionEngine> newController();
    // Starts a session from `controller` with the session password; true once both sides are connected
    // with their control channels open (20 s at most).
    bool startSession(SessionEngine& controller, std::vector<SessionRight> rights);

    std::string sessionPassword = "Tz7kQm";
    std::optional<std::vector<SessionRight>> grant;  // what the host user grants instead of the request
    std::unique_ptr<server::ServerProcess> server;
    std::unique_ptr<Installation> controller;
    std::unique_ptr<Installation> host;
    std::unique_ptr<SessionEngine> hostEngine;  // the accepted session

private:
    void onHostMessage(const std::shared_ptr<const SignalingMessage>& message);
};

}  // namespace pv::test
