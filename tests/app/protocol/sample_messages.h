/*
 * Builds signaling messages with most optional fields filled in, shared by the encode and decode
 * tests. Each builder returns a fresh value. The two list functions collect shared pointers to
 * SignalingMessage subclasses: one list for messages a client sends, one for messages the service
 * sends. Some kinds appear in both lists. Some entries are deliberately sparse or default-built,
 * so the same round trip also exercises omitted keys.
 */
#pragma once

// Fully populated messages of every class, for round trips in both directions.
#include "app/protocol/answer_message.h"
#include "app/protocol/bye_message.h"
#include "app/protocol/connect_message.h"
#include "app/protocol/error_message.h"
#include "app/protocol/ice_message.h"
#include "app/protocol/incoming_message.h"
#include "app/protocol/ping_message.h"
#include "app/protocol/pong_message.h"
#include "app/protocol/presence_message.h"
#include "app/protocol/presence_sub_message.h"
#include "app/protocol/register_message.h"
#include "app/protocol/registered_message.h"
#include "app/protocol/sdp_message.h"

#include <memory>
#include <vector>

namespace pv::test {

inline RemotePeer samplePeer()
{
    return RemotePeer{.pvId = "123456782", .name = "Ana", .initials = "A", .pubkey = "cHVi", .platform = "linux"};
}

inline ConnectAuth sampleAuth()
{
    return ConnectAuth{.kind = "session", .nonce = "bm9uY2U=", .proof = "cHJvb2Y="};
}

inline RegisterMessage sampleRegister()
{
    RegisterMessage m;
    m.pubkey = "cHVi";
    m.deviceToken = "tok";
    m.device = {.name = "Office PC", .platform = "linux", .osVersion = "Debian 12", .appVersion = "1.0.0"};
    m.acceptsIncoming = false;
    m.hardwareId = "hw";
    m.trusted = true;
    return m;
}

inline ConnectMessage sampleConnect()
{
    ConnectMessage m;
    m.req = "6f1c2b1e-0000-4000-8000-000000000001";
    m.hostId = "987654324";
    m.from = samplePeer();
    m.rights = {SessionRight::control, SessionRight::files};
    m.auth = sampleAuth();
    return m;
}

// An accepted answer carries rights and a host key but no reason. A declined answer carries only a
// reason. Each branch leaves the other branch's optional fields empty.
inline AnswerMessage sampleAnswer(bool accepted)
{
    AnswerMessage m;
    m.req = "r1";
    m.accepted = accepted;
    if (accepted) {
        m.rights = {SessionRight::control, SessionRight::clipboard};
        m.hostPubkey = "aG9zdA==";
    } else {
        m.reason = "declined";
    }
    return m;
}

inline SdpMessage sampleSdp()
{
    SdpMessage m;
    m.req = "r1";
    m.to = "987654324";
    // The SDP text keeps its CRLF line endings, so round trips must preserve control characters
    // inside strings.
    m.desc = {.type = "offer", .sdp = "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\n"};
    return m;
}

inline IceMessage sampleIce(bool withMid)
{
    IceMessage m;
    m.req = "r1";
    m.to = "987654324";
    m.cand.candidate = "candidate:1 1 udp 2122260223 127.0.0.1 50000 typ host";
    // Without a mid, both the media id and the line index stay unset, which tests the candidate
    // with neither key.
    if (withMid) {
        m.cand.sdpMid = "0";
        m.cand.sdpMLineIndex = 0;
    }
    return m;
}

inline ByeMessage sampleBye()
{
    ByeMessage m;
    m.req = "r1";
    m.to = "987654324";
    m.reason = "ended_by_host";
    return m;
}

inline RegisteredMessage sampleRegistered()
{
    RegisteredMessage m;
    m.pvId = "123456782";
    m.deviceToken = "tok";
    // The expiry is built in UTC, with 500 in the microsecond field, and then converted to local
    // time. Decoding returns local times, so comparisons against a decoded copy need the local
    // form.
    m.expiresAt = DateTime::utc({2026, 6, 1, 12, 0, 0, 0, 500}).toLocal();
    // ICE servers are kept as raw JSON objects, so any keys placed here pass through as given.
    Json turn = Json::object();
    turn["urls"] = Json::array({"turn:127.0.0.1:3478?transport=udp"});
    turn["username"] = "1750000000:123456782";
    turn["credential"] = "c2VjcmV0";
    m.ice.iceServers = {turn};
    m.linked = true;
    m.trusted = false;
    m.trustedReason = "not_opted_in";
    return m;
}

inline PresenceMessage samplePresence()
{
    PresenceMessage m;
    m.items = {
        PresenceItem{.pvId = "123456782", .online = true, .lastSeen = std::nullopt},
        PresenceItem{.pvId = "987654324", .online = false, .lastSeen = DateTime::utc({2026, 1, 2, 3, 4, 5}).toLocal()},
    };
    return m;
}

inline IncomingMessage sampleIncoming()
{
    IncomingMessage m;
    m.req = "r1";
    m.from = samplePeer();
    m.rights = {SessionRight::control, SessionRight::audio, SessionRight::record};
    m.auth = ConnectAuth{.kind = "trusted", .nonce = "bm9uY2U=", .proof = ""};
    m.expiresIn = 45;
    return m;
}

inline std::vector<std::shared_ptr<const SignalingMessage>> sampleClientMessages()
{
    PresenceSubMessage sub;
    sub.ids = {"123456782", "987654324"};
    // A register message with only a public key covers all the optional fields left out.
    RegisterMessage firstRegister;
    firstRegister.pubkey = "cHVi";
    return {
        std::make_shared<RegisterMessage>(sampleRegister()),
        std::make_shared<RegisterMessage>(firstRegister),
        std::make_shared<PingMessage>(),
        std::make_shared<PresenceSubMessage>(sub),
        std::make_shared<ConnectMessage>(sampleConnect()),
        std::make_shared<AnswerMessage>(sampleAnswer(true)),
        std::make_shared<AnswerMessage>(sampleAnswer(false)),
        std::make_shared<SdpMessage>(sampleSdp()),
        std::make_shared<IceMessage>(sampleIce(true)),
        std::make_shared<IceMessage>(sampleIce(false)),
        std::make_shared<ByeMessage>(sampleBye()),
    };
}

inline std::vector<std::shared_ptr<const SignalingMessage>> sampleServiceMessages()
{
    PongMessage pong;
    pong.ts = 1'750'000'000'123;
    return {
        std::make_shared<RegisteredMessage>(sampleRegistered()),
        std::make_shared<RegisteredMessage>(),
        std::make_shared<PongMessage>(pong),
        std::make_shared<PresenceMessage>(samplePresence()),
        std::make_shared<IncomingMessage>(sampleIncoming()),
        std::make_shared<AnswerMessage>(sampleAnswer(true)),
        std::make_shared<AnswerMessage>(sampleAnswer(false)),
        std::make_shared<SdpMessage>(sampleSdp()),
        std::make_shared<IceMessage>(sampleIce(true)),
        std::make_shared<ByeMessage>(sampleBye()),
        std::make_shared<ErrorMessage>("rate_limited", "too many attempts", 30, "r1"),
        std::make_shared<ErrorMessage>("not_registered", "register first"),
    };
}

}  // namespace pv::test
