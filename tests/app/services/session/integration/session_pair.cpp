/*
 * Connects a controller and a host installation to one spawned server process, so that tests can
 * run whole sessions. Each Installation owns its own signaling client, loopback WebRTC factory and
 * device keys. start() registers the controller first, and the host only if that worked, and each
 * registration fills the installation's id. newController() builds a client-role engine, and
 * startSession() polls until both sides have their control channel open. The host side runs from
 * onHostMessage, which handles every signaling message the host receives: a request is checked on
 * a short-lived engine and, unless its proof is invalid, a new host-role engine takes it.
 */
#include "tests/app/services/session/integration/session_pair.h"

#include "app/protocol/incoming_message.h"
#include "app/protocol/register_message.h"
#include "app/services/config/app_config.h"
#include "app/services/webrtc/gst_peer_connection.h"
#include "tests/app/services/webrtc/peer_pair.h"
#include "tests/support/run_task.h"
#include "tests/support/webrtc/gst_probes.h"

#include <algorithm>
#include <tuple>

namespace pv::test {
namespace {

// Takes the TLS configuration through AppConfig, as the application builds it, but with the CA
// file set to the server's own, so the test client uses the same setup path as the app.
QSslConfiguration trusting(const std::string& caFile)
{
    AppConfig config;
    config.caFile = QString::fromStdString(caFile);
    return config.tlsConfiguration();
}

// Any std::exception from connect becomes std::nullopt, so registerDevice reports a failed
// registration as false rather than letting the throw pass out of runTask.
QCoro::Task<std::optional<RegisteredMessage>> registerWith(SignalingClient& client, RegisterMessage registration)
{
    try {
        co_return co_await client.connect(std::move(registration));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

}  // namespace

LoopbackRtcFactory::LoopbackRtcFactory(gst::MediaOptions media) : inner_(media) {}

std::unique_ptr<PeerConnection> LoopbackRtcFactory::createPeerConnection(const RtcConfiguration& configuration)
{
    RtcConfiguration loopback = configuration;
    loopback.localAddresses = {"127.0.0.1"};
    if (relayOnly) loopback.iceTransportPolicy = "relay";
    // silence holds (disconnected, failed) in that order; the two fields are overwritten only when
    // it is set, otherwise the configuration's values remain.
    if (silence) std::tie(loopback.silenceUntilDisconnected, loopback.silenceUntilFailed) = *silence;
    auto pc = inner_.createPeerConnection(loopback);
    // made holds QPointers, so an entry turns null once the caller destroys the connection; tests
    // check the entry before dereferencing it.
    made.emplace_back(pc.get());
    return pc;
}

void LoopbackRtcFactory::freeze(PeerConnection& connection)
{
    // Connections that are not GstPeerConnection are left untouched.
    if (auto* gst = dynamic_cast<gst::GstPeerConnection*>(&connection)) gst::GstPeerConnectionProbe::freeze(*gst);
}

std::vector<std::string> LoopbackRtcFactory::openChannels(PeerConnection& connection)
{
    std::vector<std::string> labels;
    // A connection of another type yields an empty list.
    if (auto* gst = dynamic_cast<gst::GstPeerConnection*>(&connection)) {
        for (const auto& channel : gst::GstPeerConnectionProbe::channels(*gst)) {
            if (channel->state() == DataChannelState::open) labels.push_back(channel->label());
        }
    }
    // Sorted so tests can compare with a fixed vector whatever order the channels were created in.
    std::sort(labels.begin(), labels.end());
    return labels;
}

// keys is initialised from crypto, which the struct declares earlier, so the call runs on a
// constructed CryptoService; reordering those fields would break this.
Installation::Installation(const server::ServerProcess& server, std::string deviceName, gst::MediaOptions media)
    : signaling(QUrl(QString::fromStdString(server.wsUrl())), Clock::system(), trusting(server.caFile())),
      rtc(media),
      keys(crypto.generateDeviceKeyPair()),
      name(std::move(deviceName))
{
}

bool Installation::registerDevice()
{
    RegisterMessage registration;
    registration.pubkey = keys.publicKeyBase64();
    registration.device = {.name = name, .platform = "linux", .osVersion = "Debian 12", .appVersion = "test"};
    // runTask blocks until registration ends; id is set only on success and otherwise keeps its
    // previous value.
    const auto registered = runTask(registerWith(signaling, registration));
    if (registered) id = registered->pvId;
    return registered.has_value();
}

SessionServices Installation::services()
{
    return {crypto, input, signaling, rtc, Clock::system(), clipboard};
}

namespace {

std::vector<std::string> withDevCert(const std::filesystem::path& dir, std::vector<std::string> args)
{
    // The dev-cert pair goes in front of the caller's arguments: {a, b} becomes {"--dev-cert",
    // dir/certs, a, b}.
    args.insert(args.begin(), {"--dev-cert", (dir / "certs").string()});
    return args;
}

}  // namespace

SessionPair::SessionPair(const std::filesystem::path& dir, gst::MediaOptions hostMedia,
                         std::vector<std::string> serverArgs)
    : server(std::make_unique<server::ServerProcess>(dir, withDevCert(dir, std::move(serverArgs)))),
      controller(std::make_unique<Installation>(*server, "Ana Lima", testMedia())),
      host(std::make_unique<Installation>(*server, "Office PC", hostMedia))
{
    // Host requests reach the pair only through this connection; without it no host engine is
    // created and startSession times out.
    connect(&host->signaling, &SignalingLink::messageReceived, this, &SessionPair::onHostMessage);
}

SessionPair::~SessionPair()
{
    // Only the accepted host engine is disposed here; controllers from newController belong to the
    // caller.
    if (hostEngine) hostEngine->dispose();
}

bool SessionPair::start()
{
    // Short-circuits, so the host is not registered when the controller's registration fails.
    return controller->registerDevice() && host->registerDevice();
}

std::unique_ptr<SessionEngine> SessionPair::newController()
{
    return std::make_unique<SessionEngine>(controller->services(), controller->identity(), SessionRole::client);
}

bool SessionPair::startSession(SessionEngine& engine, std::vector<SessionRight> rights)
{
    // runTask waits for startAsClient to return, but the host engine is created later from a
    // signaling message, so the rest is polled.
    runTask(engine.startAsClient("session", host->id, sessionPassword, std::move(rights)));
    return waitUntil(
        [&] {
            // hostEngine is tested before it is dereferenced because it stays null until a request
            // has been accepted.
            return hostEngine && engine.phase() == SessionPhase::connected && engine.state().controlOpen &&
                   hostEngine->state().controlOpen;
        },
        std::chrono::seconds(20));
}

void SessionPair::onHostMessage(const std::shared_ptr<const SignalingMessage>& message)
{
    const auto* incoming = message->as<IncomingMessage>();
    // Other message kinds are ignored.
    if (!incoming) return;
    {
        // The check engine lives only in this block and is disposed on both paths before it goes
        // out of scope.
        SessionEngine check(host->services(), host->identity(), SessionRole::host);
        // Only ProofResult::invalid is refused; any other result lets the request through. The
        // check gets std::nullopt and the session password.
        if (check.verifyIncoming(*incoming, std::nullopt, sessionPassword) == ProofResult::invalid) {
            check.refuse(*incoming, "bad_password");
            check.dispose();
            return;
        }
        check.dispose();
    }
    SessionOptions options;
    options.audioEnabled = true;
    // Audio is turned on for the host; a later accepted request replaces this engine.
    hostEngine = std::make_unique<SessionEngine>(host->services(), host->identity(), SessionRole::host, options);
    // grant, when set, takes the place of the rights the controller asked for.
    hostEngine->startAsHost(*incoming, grant.value_or(incoming->rights));
}

}  // namespace pv::test
