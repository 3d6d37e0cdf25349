/*
 * Builds one SessionEngine on shared fakes and plays the other side of its session. startedHost
 * and startedClient take an engine through its start, set the session nonce, and derive the peer's
 * SessionCipher from the same keys, ids and nonce. They then gather the data channels, so
 * deliverControl can encrypt frames for the engine and takeSentControl can decrypt what it sent.
 * The control helpers need one of the two start methods to run first, because that is where `peer`
 * and `control` are set. Native calls get canned answers, and settle pumps the Qt event loop so
 * posted work runs before assertions.
 */
#include "tests/app/services/session/session_test_fixture.h"

#include "app/protocol/connect_message.h"
#include "app/util/base64.h"
#include "app/util/json_reader.h"
#include "tests/support/run_task.h"

#include <QCoreApplication>

namespace pv::test {

// Each test gets fresh key pairs for both devices, while the ids and names stay fixed.
SessionTest::SessionTest()
    : controller{"123456782", crypto.generateDeviceKeyPair(), "Ana Lima"},
      host{"987654324", crypto.generateDeviceKeyPair(), "Office PC"}
{
    // The recording service answers with two screens for listScreens, a short byte string for
    // screenshot, and bare success for any other method.
    native.answer = [](const MethodCall& call, MethodResult& r) {
        if (call.method == "listScreens") {
            r.success(MethodValue::list({MethodValue::map({{"index", std::int32_t{0}},
                                                           {"name", "One"},
                                                           {"width", std::int32_t{1920}},
                                                           {"height", std::int32_t{1080}},
                                                           {"primary", true}}),
                                         MethodValue::map({{"index", std::int32_t{1}},
                                                           {"name", "Two"},
                                                           {"width", std::int32_t{1280}},
                                                           {"height", std::int32_t{1024}},
                                                           {"primary", false}})}));
        } else if (call.method == "screenshot") {
            // These are the first four bytes of the PNG signature, which is enough for a non-empty
            // image payload.
            r.success(Bytes{0x89, 'P', 'N', 'G'});
        } else {
            r.success();
        }
    };
}

std::unique_ptr<SessionEngine> SessionTest::makeEngine(SessionRole role, SessionOptions options)
{
    // The client role gets the controller's identity and the host role the host's; both use the
    // same fakes held by the fixture.
    const Device& self = role == SessionRole::client ? controller : host;
    return std::make_unique<SessionEngine>(SessionServices{crypto, input, signaling, rtc, clock, clipboard},
                                           SessionIdentity{self.id, self.keys, self.name}, role, std::move(options));
}

IncomingMessage SessionTest::incomingRequest(std::vector<SessionRight> rights) const
{
    IncomingMessage request;
    request.req = "11111111-2222-4333-8444-555555555555";
    request.from = RemotePeer{.pvId = controller.id,
                              .name = controller.name,
                              .initials = "AL",
                              .pubkey = controller.keys.publicKeyBase64(),
                              .platform = "linux"};
    request.rights = std::move(rights);
    // The proof binds the controller id, the host id, the current `nonce` and the password "pw",
    // so `nonce` must be set before this request is built.
    request.auth = ConnectAuth{.kind = "session",
                               .nonce = base64::encode(nonce),
                               .proof = base64::encode(crypto.proof(controller.id, host.id, nonce, "pw"))};
    return request;
}

std::unique_ptr<SessionEngine> SessionTest::startedHost(std::vector<SessionRight> granted, bool connect,
                                                        SessionOptions options)
{
    // A fresh nonce for each started host keeps the request's proof and the peer cipher on the
    // same value.
    nonce = crypto.randomNonce();
    channels.clear();
    auto engine = makeEngine(SessionRole::host, std::move(options));
    runTask(engine->startAsHost(incomingRequest(granted), granted));
    // The cipher is derived from the controller's key pair and the host's public key, so the test
    // speaks as the controller. The peer connection exists by now because startAsHost has
    // finished.
    peer.emplace(crypto.deriveSessionCipher(true, controller.keys, controller.id, host.id, host.keys.publicKey, nonce));
    // On the host the test announces the channels in the order control, files, stats, so front()
    // is the control channel.
    for (const char* label : {"control", "files", "stats"}) channels.push_back(pc()->announceChannelForTests(label));
    control = channels.front();
    // With connect false, the peer connection is left unconnected so a test can check behavior
    // before the connection is up.
    if (connect) pc()->setStateForTests(PeerConnectionState::connected);
    settle();
    return engine;
}

AnswerMessage SessionTest::acceptance(const std::string& req, std::vector<SessionRight> granted) const
{
    AnswerMessage answer;
    answer.req = req;
    answer.accepted = true;
    answer.rights = std::move(granted);
    answer.hostPubkey = host.keys.publicKeyBase64();
    return answer;
}

std::unique_ptr<SessionEngine> SessionTest::startedClient(std::vector<SessionRight> requested,
                                                          std::vector<SessionRight> granted, bool connect)
{
    auto engine = makeEngine(SessionRole::client);
    auto start = engine->startAsClient("session", host.id, "pw", std::move(requested));
    // The start task has already sent its ConnectMessage without being awaited; its nonce was
    // chosen by the engine, so it is read back from the request.
    const auto request = signaling.sentOf<ConnectMessage>().back();
    nonce = base64::decode(request.auth.nonce);
    // The acceptance is queued before runTask so the awaiting start can finish.
    signaling.deliver(acceptance(request.req, std::move(granted)));
    runTask(std::move(start));
    channels.clear();
    peer.emplace(
        crypto.deriveSessionCipher(false, host.keys, host.id, controller.id, controller.keys.publicKey, nonce));
    // Here the engine created the channels, so they are collected from the peer connection, and
    // the test opens them itself.
    for (const auto& channel : pc()->channels) channels.push_back(channel);
    control = channels.front();
    for (const auto& channel : channels) channel->setStateForTests(DataChannelState::open);
    if (connect) pc()->setStateForTests(PeerConnectionState::connected);
    settle();
    return engine;
}

void SessionTest::deliverControl(const Json& message)
{
    const Bytes frame = peer->encryptText(message.dump());
    deliverRaw(QByteArray(reinterpret_cast<const char*>(frame.data()), static_cast<qsizetype>(frame.size())));
}

void SessionTest::deliverRaw(const QByteArray& frame)
{
    control->receiveForTests(frame);
    settle();
}

std::vector<Json> SessionTest::takeSentControl()
{
    std::vector<Json> out;
    // Swapping in an empty list means each call returns only the frames sent since the previous
    // call.
    for (const QByteArray& frame : std::exchange(control->sent, {})) {
        const ByteView bytes(reinterpret_cast<const std::uint8_t*>(frame.constData()),
                             static_cast<std::size_t>(frame.size()));
        out.push_back(parseJsonObject(peer->decryptText(bytes)));
    }
    return out;
}

std::vector<std::string> SessionTest::takeSentTags()
{
    std::vector<std::string> tags;
    // A message without "t" gives an empty tag, not an exception.
    for (const Json& message : takeSentControl()) tags.push_back(message.value("t", ""));
    return tags;
}

void SessionTest::settle()
{
    // This runs a fixed number of passes and waits for nothing, so work that chains through more
    // rounds of posted events is not guaranteed to finish here.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

bool logged(const std::vector<std::string>& lines, const std::string& text)
{
    for (const auto& line : lines) {
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

}  // namespace pv::test
