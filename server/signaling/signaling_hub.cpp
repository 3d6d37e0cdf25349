#include "server/signaling/signaling_hub.h"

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
#include "app/util/base64.h"
#include "app/util/format_error.h"
#include "server/signaling/device_id.h"

#include <algorithm>

namespace pv::server {
namespace {

DateTime utcFromMs(std::int64_t ms)
{
    return DateTime::fromMicrosecondsSinceEpoch(ms * 1000, true);
}

}  // namespace

SignalingHub::SignalingHub(DeviceStore& store, const TrustPolicy& trust, const ServerClock& clock, IceServers ice,
                           Limits limits, Metrics& metrics, ServerLog& log)
    : store_(store),
      trust_(trust),
      clock_(clock),
      registrar_(store),
      ice_(std::move(ice)),
      limits_(limits),
      metrics_(metrics),
      log_(log),
      requests_(limits.requests),
      connectAttempts_(limits.connectAttemptsPerMinute, 60'000)
{
}

std::string SignalingHub::who(const Connection& c) const
{
    return "conn#" + std::to_string(c.id()) + " " + c.remote();
}

void SignalingHub::onOpen(const std::shared_ptr<Connection>& c)
{
    std::lock_guard lock(mutex_);
    peers_.emplace(c->id(), Peer(c, TokenBucket(limits_.messagesPerSecond, limits_.messageBurst, clock_.steadyMs())));
    // A socket whose upgrade finished while the service was stopping.
    if (stopCode_) c->close(*stopCode_, stopReason_);
}

void SignalingHub::onClose(const Connection& c)
{
    std::string offlineId;
    const std::int64_t now = clock_.wallMs();
    {
        std::lock_guard lock(mutex_);
        const auto it = peers_.find(c.id());
        if (it == peers_.end()) return;
        unsubscribeLocked(c.id(), it->second);
        const std::string pvId = it->second.pvId;
        peers_.erase(it);
        if (!pvId.empty()) {
            const auto o = online_.find(pvId);
            if (o != online_.end() && o->second == c.id()) {
                online_.erase(o);
                offlineId = pvId;
                pushPresenceLocked(pvId, false, now);
            }
        }
    }
    if (!offlineId.empty()) {
        try {
            store_.setLastSeen(offlineId, now);
        } catch (const std::exception& e) {
            log_.error(std::string("store failed: ") + e.what());
        }
    }
}

void SignalingHub::onText(const std::shared_ptr<Connection>& c, std::string_view text)
{
    metrics_.countReceived();
    {
        std::lock_guard lock(mutex_);
        const auto it = peers_.find(c->id());
        if (it == peers_.end()) return;
        if (!it->second.bucket.take(clock_.steadyMs())) {
            refuse(c, "frame", std::nullopt, "rate_limited", "too many messages", 1);
            return;
        }
    }

    std::unique_ptr<SignalingMessage> message;
    try {
        message = SignalingMessage::decodeClientMessage(text);
    } catch (const std::exception& e) {
        refuse(c, "frame", std::nullopt, "bad_request", "undecodable message");
        return;
    }

    if (auto* m = message->as<RegisterMessage>()) return handleRegister(c, *m);
    if (message->as<PingMessage>()) {
        PongMessage pong;
        pong.ts = clock_.wallMs();
        return deliver(c, pong);
    }

    // Everything else needs a registered socket.
    bool registered = false;
    {
        std::lock_guard lock(mutex_);
        const auto it = peers_.find(c->id());
        registered = it != peers_.end() && !it->second.pvId.empty();
    }
    std::optional<std::string> req;
    if (auto* m = message->as<ConnectMessage>())
        req = m->req;
    else if (auto* m = message->as<AnswerMessage>())
        req = m->req;
    else if (auto* m = message->as<SdpMessage>())
        req = m->req;
    else if (auto* m = message->as<IceMessage>())
        req = m->req;
    else if (auto* m = message->as<ByeMessage>())
        req = m->req;
    else if (!message->as<PresenceSubMessage>()) {
        log_.debug(who(*c) + " ignored message of unknown type");
        return;
    }
    if (req && req->empty()) return refuse(c, message->type(), std::nullopt, "bad_request", "missing req");
    if (!registered) return refuse(c, message->type(), req, "not_registered", "register first");

    if (auto* m = message->as<PresenceSubMessage>()) return handlePresenceSub(c, *m);
    if (auto* m = message->as<ConnectMessage>()) return handleConnect(c, *m);
    if (auto* m = message->as<AnswerMessage>()) return handleAnswer(c, *m);
    if (auto* m = message->as<SdpMessage>()) return handleRelay(c, *m, m->req, m->to, false);
    if (auto* m = message->as<IceMessage>()) return handleRelay(c, *m, m->req, m->to, false);
    if (auto* m = message->as<ByeMessage>()) return handleRelay(c, *m, m->req, m->to, true);
}

void SignalingHub::handleRegister(const std::shared_ptr<Connection>& c, const RegisterMessage& m)
{
    bool validKey = false;
    try {
        validKey = base64::decode(m.pubkey).size() == 32;
    } catch (const FormatError&) {
    }
    if (!validKey) return refuse(c, m.type(), std::nullopt, "bad_request", "pubkey must be Base64 of 32 bytes");

    const std::int64_t now = clock_.wallMs();
    Registrar::Result r;
    TrustPolicy::Decision trust;
    try {
        r = registrar_.registerDevice(m, now);
        trust = trust_.forDevice(r.device);
    } catch (const std::exception& e) {
        log_.error(who(*c) + " registration failed: " + e.what());
        return refuse(c, m.type(), std::nullopt, "internal", "registration failed");
    }

    RegisteredMessage reply;
    reply.pvId = r.device.pvId;
    reply.deviceToken = r.deviceToken;
    reply.expiresAt = utcFromMs(now + ice_.credentialTtl().count() * 1000);
    reply.ice = ice_.forDevice(r.device.pvId, now / 1000);
    reply.linked = r.device.accountId.has_value();
    reply.trusted = trust.trusted;
    reply.trustedReason = trust.reason;

    std::string replaced, previousId;
    {
        std::lock_guard lock(mutex_);
        const auto it = peers_.find(c->id());
        if (it == peers_.end()) return;  // closed while the store was busy
        Peer& peer = it->second;
        previousId = peer.pvId;
        if (!previousId.empty() && previousId != r.device.pvId) {
            // The socket now speaks for another device: the old one goes offline.
            if (const auto o = online_.find(previousId); o != online_.end() && o->second == c->id()) {
                online_.erase(o);
                pushPresenceLocked(previousId, false, now);
            }
        }
        const auto o = online_.find(r.device.pvId);
        if (o != online_.end() && o->second != c->id()) {
            // A second socket for the same device replaces the first.
            if (const auto old = peers_.find(o->second); old != peers_.end()) {
                old->second.pvId.clear();
                if (auto oldConnection = old->second.connection.lock()) {
                    oldConnection->close(4000, "replaced");
                    replaced = who(*oldConnection);
                }
            }
            o->second = c->id();
        } else if (o == online_.end()) {
            online_.emplace(r.device.pvId, c->id());
            pushPresenceLocked(r.device.pvId, true, now);
        }
        peer.pvId = r.device.pvId;
        peer.pubkey = r.device.pubkey;
        deliver(c, reply);
    }
    log_.info(who(*c) + " registered " + r.device.pvId + (r.newDevice ? " (new device)" : "") +
              (replaced.empty() ? "" : ", replacing " + replaced));
}

void SignalingHub::handlePresenceSub(const std::shared_ptr<Connection>& c, const PresenceSubMessage& m)
{
    std::vector<std::string> ids;
    for (const std::string& id : m.ids) {
        if (ids.size() >= limits_.maxPresenceIds) break;
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    // Last-seen times come from the store, outside the lock; whether a device is online is read
    // under the lock, together with the new subscription, so no push can overtake this answer.
    std::vector<std::optional<std::int64_t>> lastSeen(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!isDeviceId(ids[i])) continue;
        try {
            if (auto d = store_.findById(ids[i])) lastSeen[i] = d->lastSeen;
        } catch (const std::exception& e) {
            log_.error(std::string("store failed: ") + e.what());
        }
    }
    const std::int64_t now = clock_.wallMs();
    std::lock_guard lock(mutex_);
    const auto it = peers_.find(c->id());
    if (it == peers_.end()) return;
    unsubscribeLocked(c->id(), it->second);
    PresenceMessage reply;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        watchers_[ids[i]].insert(c->id());
        PresenceItem item;
        item.pvId = ids[i];
        item.online = online_.count(ids[i]) > 0;
        if (item.online)
            item.lastSeen = utcFromMs(now);
        else if (lastSeen[i])
            item.lastSeen = utcFromMs(*lastSeen[i]);
        reply.items.push_back(std::move(item));
    }
    it->second.watching = std::move(ids);
    deliver(c, reply);
}

void SignalingHub::handleConnect(const std::shared_ptr<Connection>& c, const ConnectMessage& m)
{
    if (!isDeviceId(m.hostId)) return refuse(c, m.type(), m.req, "unknown_host", "no such device");
    std::string senderId;
    bool hostOnline = false;
    {
        std::lock_guard lock(mutex_);
        const Peer* sender = registeredLocked(c->id());
        if (!sender) return;
        senderId = sender->pvId;
        hostOnline = onlineLocked(m.hostId) != nullptr;
    }
    // Whether the two devices trust each other is read from the store, outside the lock.
    if (hostOnline && m.auth.kind == "trusted") {
        bool allowed = false;
        try {
            allowed = trust_.trustedConnect(senderId, m.hostId);
        } catch (const std::exception& e) {
            log_.error(std::string("store failed: ") + e.what());
            return refuse(c, m.type(), m.req, "internal", "store failure");
        }
        if (!allowed) return refuse(c, m.type(), m.req, "not_trusted", "devices are not trusted by one account");
    }
    {
        std::lock_guard lock(mutex_);
        const auto hostConnection = onlineLocked(m.hostId);
        if (hostConnection) {
            const Peer* senderPeer = registeredLocked(c->id());
            if (!senderPeer || senderPeer->pvId != senderId) return;
            const Peer& sender = *senderPeer;
            const std::int64_t now = clock_.steadyMs();
            if (requests_.find(m.req, now))
                return refuse(c, m.type(), m.req, "bad_request", "request ID already in use");
            // Only attempts that would reach the host count.
            if (auto wait = connectAttempts_.attempt(sender.pvId + ">" + m.hostId, now))
                return refuse(c, m.type(), m.req, "rate_limited", "too many connection attempts", *wait);
            requests_.add(m.req, sender.pvId, m.hostId, now);

            IncomingMessage incoming;
            incoming.req = m.req;
            incoming.from = m.from;
            incoming.from.pvId = sender.pvId;  // the sender cannot speak for another device
            incoming.from.pubkey = sender.pubkey;
            incoming.rights = m.rights;
            incoming.auth = m.auth;
            incoming.expiresIn = limits_.expiresIn;
            deliver(hostConnection, incoming);
            return;
        }
    }
    // Offline: tell an unknown ID from an offline device, with the store and without the lock.
    std::optional<DeviceRecord> known;
    try {
        known = store_.findById(m.hostId);
    } catch (const std::exception& e) {
        log_.error(std::string("store failed: ") + e.what());
        return refuse(c, m.type(), m.req, "internal", "store failure");
    }
    if (!known) return refuse(c, m.type(), m.req, "unknown_host", "no such device");
    refuse(c, m.type(), m.req, "host_offline", "the device is not connected");
}

void SignalingHub::handleAnswer(const std::shared_ptr<Connection>& c, AnswerMessage m)
{
    std::lock_guard lock(mutex_);
    const Peer* sender = registeredLocked(c->id());
    if (!sender) return;
    const std::int64_t now = clock_.steadyMs();
    RequestTable::Request* r = requests_.find(m.req, now);
    if (!r || r->hostId != sender->pvId || r->answered)
        return refuse(c, m.type(), m.req, "unknown_request", "no such request for this device");
    if (m.accepted) {
        requests_.accept(*r, now);
        m.hostPubkey = sender->pubkey;  // the key the controller derives the session from
    } else {
        requests_.closeSoon(*r, now);
        m.hostPubkey.reset();
    }
    if (auto controller = onlineLocked(r->controllerId)) deliver(controller, m);
}

void SignalingHub::handleRelay(const std::shared_ptr<Connection>& c, const SignalingMessage& m, const std::string& req,
                               const std::string& to, bool bye)
{
    std::lock_guard lock(mutex_);
    const Peer* sender = registeredLocked(c->id());
    if (!sender) return;
    const std::int64_t now = clock_.steadyMs();
    RequestTable::Request* r = requests_.find(req, now);
    const bool parties = r && ((sender->pvId == r->controllerId && to == r->hostId) ||
                               (sender->pvId == r->hostId && to == r->controllerId));
    if (!parties) return refuse(c, m.type(), req, "unknown_request", "no such request between these devices");
    if (bye)
        requests_.closeSoon(*r, now);
    else
        requests_.touch(*r, now);
    if (auto target = onlineLocked(to)) deliver(target, m);
}

void SignalingHub::deliver(const std::shared_ptr<Connection>& to, const SignalingMessage& m)
{
    metrics_.countRouted(m.type());
    to->send(m.encode());
}

void SignalingHub::refuse(const std::shared_ptr<Connection>& c, std::string_view messageType,
                          std::optional<std::string> req, const std::string& code, const std::string& text,
                          std::int64_t retryAfter)
{
    metrics_.countError(code);
    log_.info(who(*c) + " refused " + std::string(messageType) + ": " + code);
    ErrorMessage error(code, text, retryAfter, std::move(req));
    c->send(error.encode());
}

void SignalingHub::pushPresenceLocked(const std::string& pvId, bool online, std::int64_t lastSeenMs)
{
    const auto it = watchers_.find(pvId);
    if (it == watchers_.end() || it->second.empty()) return;
    PresenceMessage push;
    push.items.push_back(PresenceItem{pvId, online, utcFromMs(lastSeenMs)});
    const auto text = std::make_shared<const std::string>(push.encode());
    for (std::uint64_t id : it->second) {
        const auto p = peers_.find(id);
        if (p == peers_.end()) continue;
        if (auto connection = p->second.connection.lock()) {
            metrics_.countRouted(PresenceMessage::kType);
            connection->send(text);
        }
    }
}

const SignalingHub::Peer* SignalingHub::registeredLocked(std::uint64_t connectionId) const
{
    const auto it = peers_.find(connectionId);
    return it == peers_.end() || it->second.pvId.empty() ? nullptr : &it->second;
}

std::shared_ptr<Connection> SignalingHub::onlineLocked(const std::string& pvId) const
{
    const auto o = online_.find(pvId);
    if (o == online_.end()) return nullptr;
    const auto p = peers_.find(o->second);
    return p == peers_.end() ? nullptr : p->second.connection.lock();
}

void SignalingHub::unsubscribeLocked(std::uint64_t connectionId, Peer& peer)
{
    for (const std::string& id : peer.watching) {
        const auto it = watchers_.find(id);
        if (it == watchers_.end()) continue;
        it->second.erase(connectionId);
        if (it->second.empty()) watchers_.erase(it);
    }
    peer.watching.clear();
}

void SignalingHub::sweep()
{
    std::lock_guard lock(mutex_);
    const std::int64_t now = clock_.steadyMs();
    requests_.sweep(now);
    connectAttempts_.prune(now);
}

void SignalingHub::closeAll(std::uint16_t code, const std::string& reason)
{
    std::lock_guard lock(mutex_);
    stopCode_ = code;
    stopReason_ = reason;
    for (auto& [id, peer] : peers_)
        if (auto connection = peer.connection.lock()) connection->close(code, reason);
}

bool SignalingHub::isOnline(const std::string& pvId) const
{
    std::lock_guard lock(mutex_);
    return online_.count(pvId) > 0;
}

Metrics::Gauges SignalingHub::gauges() const
{
    Metrics::Gauges g;
    {
        std::lock_guard lock(mutex_);
        g.openConnections = static_cast<std::int64_t>(peers_.size());
        g.registeredDevices = static_cast<std::int64_t>(online_.size());
        g.pendingRequests = static_cast<std::int64_t>(requests_.size());
    }
    try {
        g.knownDevices = store_.deviceCount();
    } catch (const std::exception&) {
        g.knownDevices = -1;
    }
    return g;
}

}  // namespace pv::server
