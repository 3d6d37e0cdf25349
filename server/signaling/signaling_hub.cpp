/*
 * Runs the signaling protocol over sockets. onText rate-limits and decodes each frame, answers
 * pings itself, and dispatches register, presence subscriptions, connect requests, answers and
 * relayed sdp/ice/bye frames. State is split into sharded maps, each shard behind its own mutex:
 * sockets by connection ID, online devices and their watchers by device ID, requests by request
 * ID, and connect attempts by a "sender>host" key. Work that needs the store runs on storeWork_.
 * When a ClusterLink is given, lookups and delivery to devices held by other nodes go through it.
 * A handler that returns false leaves c->resume() to whichever asynchronous step finishes the
 * message.
 */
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
#include <future>

namespace pv::server {
namespace {

// Multiplying by 1000 turns milliseconds into the microseconds the DateTime factory takes; for
// example, 1500 ms becomes 1500000 µs.
DateTime utcFromMs(std::int64_t ms)
{
    return DateTime::fromMicrosecondsSinceEpoch(ms * 1000, true);
}

// Encodes once into an immutable shared string, so pushPresence and route can hand the same text
// to every target.
std::shared_ptr<const std::string> shareText(std::string text)
{
    return std::make_shared<const std::string>(std::move(text));
}

// Whether a node name the cluster reported is this node's own.
bool isThisNode(const ClusterLink* cluster, const std::string& node)
{
    // Without a cluster, no node name counts as this node's own.
    return cluster && node == cluster->nodeId();
}

}  // namespace

// One "connect" on its way through the checks, some of which wait for the store or the cluster.
struct SignalingHub::ConnectJob {
    std::shared_ptr<Connection> c;
    ConnectMessage m;
    std::string senderId;
    // Copied when the job starts, so later steps use the identity the socket had when it sent the
    // connect, even if it registers as another device meanwhile.
    std::string senderPubkey;
    std::string hostNode;  // "" when the host is on this node
    // 0 while handleConnect runs, 1 once it returned "not done", 2 once finished.
    std::atomic<int> state{0};
};

// Every request shard is built with the same limits.requests timing. Connect attempts use a 60000
// ms window for the per-minute limit. Registration batch size and writer count are raised to at
// least 1, and every batch the queue forms goes to registerBatch.
SignalingHub::SignalingHub(DeviceStore& store, const TrustPolicy& trust, const ServerClock& clock, IceServers ice,
                           Limits limits, Metrics& metrics, ServerLog& log, WorkRunner& storeWork, ClusterLink* cluster)
    : store_(store),
      trust_(trust),
      clock_(clock),
      registrar_(store),
      ice_(std::move(ice)),
      limits_(limits),
      metrics_(metrics),
      log_(log),
      storeWork_(storeWork),
      cluster_(cluster),
      requests_(limits.requests),
      connectAttempts_(limits.connectAttemptsPerMinute, std::int64_t{60'000}),
      registrations_(storeWork, std::max<std::size_t>(1, limits.registrationBatch),
                     std::max<std::size_t>(1, limits.registrationWriters),
                     [this](std::vector<PendingRegistration>& batch) { registerBatch(batch); })
{
}

std::string SignalingHub::who(const Connection& c) const
{
    // A log label such as "conn#12 " followed by c.remote().
    return "conn#" + std::to_string(c.id()) + " " + c.remote();
}

void SignalingHub::onOpen(const std::shared_ptr<Connection>& c)
{
    // onText dereferences this bucket without a check, so onOpen must have run before the first
    // frame. The bucket starts full, at messageBurst tokens.
    c->peer.bucket.emplace(limits_.messagesPerSecond, limits_.messageBurst, clock_.steadyMs());
    {
        auto& part = connections_.of(c->id());
        std::lock_guard lock(part.mutex);
        part.value.emplace(c->id(), c);
    }
    ++open_;
    // Checked after the socket is in connections_, while closeAll sets stopCode_ before walking
    // the connections. So a socket is either found by that walk or closed here.
    std::lock_guard lock(stopMutex_);
    // A socket whose upgrade finished while the service was stopping.
    if (stopCode_) c->close(*stopCode_, stopReason_);
}

void SignalingHub::onClose(Connection& c)
{
    {
        auto& part = connections_.of(c.id());
        std::lock_guard lock(part.mutex);
        // A socket that is not in the map has nothing to undo, which also makes a second onClose
        // for it a no-op.
        if (part.value.erase(c.id()) == 0) return;
    }
    --open_;
    unsubscribe(c);
    const std::string pvId = c.peer.pvId;
    if (pvId.empty()) return;
    bool held = false;
    {
        auto& part = devices_.of(pvId);
        std::lock_guard lock(part.mutex);
        const auto o = part.value.online.find(pvId);
        // Only the socket that currently holds the device takes it offline. A socket already
        // replaced by a newer one for the same ID leaves that holder in place.
        if (o != part.value.online.end() && o->second.id == c.id()) {
            part.value.online.erase(o);
            held = true;
        }
    }
    if (!held) return;  // another socket speaks for the device now
    const std::int64_t now = clock_.wallMs();
    // Last-seen is written on storeWork_, off this thread; a store failure is only logged.
    storeWork_.post([this, pvId, now] {
        try {
            store_.setLastSeen(pvId, now);
        } catch (const std::exception& e) {
            log_.error(std::string("store failed: ") + e.what());
        }
    });
    // Without a cluster, watchers on this node hear "offline" at once, carrying the wall time as
    // last-seen.
    if (!cluster_) return pushPresence(pvId, false, now);
    // With a cluster, "offline" is pushed here and announced to the other nodes only if the
    // cluster still had this socket as the device's holder.
    cluster_->release(pvId, c.id(), [this, pvId, now](bool wasHeld) {
        if (!wasHeld) return;  // held by another node now
        pushPresence(pvId, false, now);
        cluster_->announcePresence(pvId, false, now);
    });
}

bool SignalingHub::onText(const std::shared_ptr<Connection>& c, std::string_view text)
{
    metrics_.countReceived();
    // Rate limiting comes before decoding, so even undecodable frames use up tokens. The refusal
    // asks for a retry after 1.
    if (!c->peer.bucket->take(clock_.steadyMs())) {
        refuse(*c, "frame", std::nullopt, "rate_limited", "too many messages", 1);
        return true;
    }

    std::unique_ptr<SignalingMessage> message;
    try {
        message = SignalingMessage::decodeClientMessage(text);
    } catch (const std::exception&) {
        refuse(*c, "frame", std::nullopt, "bad_request", "undecodable message");
        return true;
    }

    // False here means the reply comes later: handleRegister or registerBatch calls c->resume()
    // once the registration is refused or done.
    if (message->as<RegisterMessage>()) {
        handleRegister(c, std::move(message));
        return false;
    }
    if (message->as<PingMessage>()) {
        PongMessage pong;
        // Ping needs no registration; the pong carries the server's wall time.
        pong.ts = clock_.wallMs();
        deliver(*c, pong);
        return true;
    }

    // Everything else needs a registered socket.
    std::optional<std::string> req;
    // Pulls req from each type that carries one, so the refusals below can echo it. presence_sub
    // carries none, and any other type is dropped with only a debug log.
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
        return true;
    }
    // A present but empty req is refused before the registration check, so a connect with req ""
    // gets bad_request, not not_registered.
    if (req && req->empty()) {
        refuse(*c, message->type(), std::nullopt, "bad_request", "missing req");
        return true;
    }
    // registered() also requires that this socket still holds its device, so a socket replaced by
    // a newer one is refused here.
    if (!registered(*c)) {
        refuse(*c, message->type(), req, "not_registered", "register first");
        return true;
    }

    // presence_sub and connect may finish asynchronously, so their return values are passed on.
    // Answers and relays always finish within this call.
    if (auto* m = message->as<PresenceSubMessage>()) return handlePresenceSub(c, *m);
    if (auto* m = message->as<ConnectMessage>()) return handleConnect(c, *m);
    if (auto* m = message->as<AnswerMessage>())
        handleAnswer(c, *m);
    else if (auto* m = message->as<SdpMessage>())
        handleRelay(c, SdpMessage::kType, text, m->req, m->to, false);
    else if (auto* m = message->as<IceMessage>())
        handleRelay(c, IceMessage::kType, text, m->req, m->to, false);
    else if (auto* m = message->as<ByeMessage>())
        handleRelay(c, ByeMessage::kType, text, m->req, m->to, true);
    return true;
}

// ---- registration ----

void SignalingHub::handleRegister(const std::shared_ptr<Connection>& c, std::unique_ptr<SignalingMessage> message)
{
    const auto& m = *message->as<RegisterMessage>();
    bool validKey = false;
    try {
        // A key is valid only if it decodes to exactly 32 bytes. A FormatError from bad Base64
        // leaves validKey false.
        validKey = base64::decode(m.pubkey).size() == 32;
    } catch (const FormatError&) {
    }
    if (!validKey) {
        refuse(*c, m.type(), std::nullopt, "bad_request", "pubkey must be Base64 of 32 bytes");
        // Refused before queueing, and onText has already returned false for a register, so the
        // socket has to be resumed here.
        return c->resume();
    }
    // The wall time is taken when the register arrives. Once the batch runs, it is used for
    // last-seen and for credential expiry.
    registrations_.push(PendingRegistration{c, std::move(message), clock_.wallMs()});
}

void SignalingHub::registerBatch(std::vector<PendingRegistration>& batch)
{
    // stored marks an entry whose registration and trust decision both returned without throwing.
    struct Outcome {
        Registrar::Result r;
        TrustPolicy::Decision trust;
        bool stored = false;
    };
    std::vector<Outcome> outcomes(batch.size());
    bool committed = false;
    try {
        store_.commitTogether([&] {
            for (std::size_t i = 0; i < batch.size(); ++i) {
                const auto& m = *batch[i].message->as<RegisterMessage>();
                try {
                    // Each registration runs inside undoIfThrows, and its exception is caught
                    // here. A failing entry leaves stored false, and the loop goes on with the
                    // rest of the batch.
                    store_.undoIfThrows([&] {
                        outcomes[i].r = registrar_.registerDevice(m, batch[i].nowMs);
                        outcomes[i].trust = trust_.forDevice(outcomes[i].r.device);
                    });
                    outcomes[i].stored = true;
                } catch (const std::exception& e) {
                    log_.error(who(*batch[i].c) + " registration failed: " + e.what());
                }
            }
        });
        // committed is set only if commitTogether returns. If it throws, every entry of the batch
        // is refused, including those marked stored.
        committed = true;
    } catch (const std::exception& e) {
        log_.error(std::string("registrations not stored: ") + e.what());
    }
    // Nobody hears "registered" before the commit: a device ID or token handed out is never lost.
    for (std::size_t i = 0; i < batch.size(); ++i) {
        auto& p = batch[i];
        // An entry is answered as registered only when both its own step and the shared commit
        // succeeded.
        if (committed && outcomes[i].stored)
            finishRegister(p.c, std::move(outcomes[i].r), std::move(outcomes[i].trust.reason),
                           outcomes[i].trust.trusted, p.nowMs);
        else
            refuse(*p.c, RegisterMessage::kType, std::nullopt, "internal", "registration failed");
        // Every socket of the batch is resumed, whether it was answered or refused.
        p.c->resume();
    }
}

void SignalingHub::finishRegister(const std::shared_ptr<Connection>& c, Registrar::Result r, std::string trustedReason,
                                  bool trusted, std::int64_t now)
{
    const std::string pvId = r.device.pvId;
    RegisteredMessage reply;
    reply.pvId = pvId;
    reply.deviceToken = r.deviceToken;
    // Credential expiry in wall time: now 1000000 ms with a 3600 s TTL gives 1000000 + 3600000 =
    // 4600000 ms.
    reply.expiresAt = utcFromMs(now + ice_.credentialTtl().count() * 1000);
    // Dividing by 1000 passes the wall time to the ICE credentials in whole seconds.
    reply.ice = ice_.forDevice(pvId, now / 1000);
    reply.linked = r.device.accountId.has_value();
    reply.trusted = trusted;
    reply.trustedReason = std::move(trustedReason);

    // The socket now speaks for another device: the old one goes offline.
    const std::string previousId = c->peer.pvId;
    // Re-registering as the same device skips this block.
    if (!previousId.empty() && previousId != pvId) {
        bool held = false;
        {
            auto& part = devices_.of(previousId);
            std::lock_guard lock(part.mutex);
            const auto o = part.value.online.find(previousId);
            if (o != part.value.online.end() && o->second.id == c->id()) {
                part.value.online.erase(o);
                held = true;
            }
        }
        // Taking the previous ID offline follows the same two paths as onClose, with or without a
        // cluster.
        if (held && !cluster_) pushPresence(previousId, false, now);
        if (held && cluster_)
            cluster_->release(previousId, c->id(), [this, previousId, now](bool wasHeld) {
                if (!wasHeld) return;
                pushPresence(previousId, false, now);
                cluster_->announcePresence(previousId, false, now);
            });
    }

    std::shared_ptr<Connection> replaced;
    bool cameOnline = false;
    {
        auto& part = devices_.of(pvId);
        std::lock_guard lock(part.mutex);
        auto& online = part.value.online;
        const auto o = online.find(pvId);
        // The first socket for the ID brings the device online. If the same socket registers
        // again, nothing changes here and no presence is pushed.
        if (o == online.end()) {
            online.emplace(pvId, Holder{c->id(), c});
            cameOnline = true;
        } else if (o->second.id != c->id()) {
            // A second socket for the same device replaces the first.
            replaced = o->second.connection.lock();
            o->second = Holder{c->id(), c};
        }
    }
    c->peer.pvId = pvId;
    c->peer.pubkey = r.device.pubkey;
    // Watchers hear "online" before the device hears "registered": whoever it then asks to watch it
    // reads it online in the answer and gets no second "online" push.
    if (cameOnline) pushPresence(pvId, true, now);
    deliver(*c, reply);
    // The replaced socket is closed with code 4000, after the new one has its reply and outside
    // the shard lock.
    if (replaced) replaced->close(4000, "replaced");
    // claim reports the node that held the device before. An empty name means the device just came
    // online cluster-wide, so that is announced. Another node's name means that node is told to
    // drop its socket. This node's own name needs nothing more, since the local replacement
    // happened above.
    if (cluster_)
        cluster_->claim(pvId, c->id(), [this, pvId, now](const std::string& previousNode) {
            if (previousNode.empty())
                cluster_->announcePresence(pvId, true, now);
            else if (!isThisNode(cluster_, previousNode))
                cluster_->replace(previousNode, pvId);  // one socket per device, across the nodes
        });
    // Checked first so the log line is only built when info is enabled.
    if (log_.enabled(LogLevel::info))
        log_.info(who(*c) + " registered " + pvId + (r.newDevice ? " (new device)" : "") +
                  (replaced ? ", replacing " + who(*replaced) : ""));
}

// ---- presence ----

bool SignalingHub::handlePresenceSub(const std::shared_ptr<Connection>& c, const PresenceSubMessage& m)
{
    std::vector<std::string> ids;
    for (const std::string& id : m.ids) {
        // Keeps at most maxPresenceIds distinct IDs, and duplicates do not count. For example, [a,
        // a, b] with a limit of 2 gives [a, b].
        if (ids.size() >= limits_.maxPresenceIds) break;
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    // Last-seen times come from the store; whether a device is online is read together with the
    // new subscription, under the same locks, so no push from this node can overtake the answer.
    auto readStore = [this, c](std::vector<std::string> ids, std::vector<std::string> nodes) {
        storeWork_.post([this, c, ids = std::move(ids), nodes = std::move(nodes)]() mutable {
            std::vector<std::optional<std::int64_t>> lastSeen(ids.size());
            for (std::size_t i = 0; i < ids.size(); ++i) {
                // Skips malformed IDs and IDs the cluster placed on some node, since a device that
                // is online needs no stored last-seen.
                if (!isDeviceId(ids[i]) || (!nodes.empty() && !nodes[i].empty())) continue;
                try {
                    if (auto d = store_.findById(ids[i])) lastSeen[i] = d->lastSeen;
                } catch (const std::exception& e) {
                    log_.error(std::string("store failed: ") + e.what());
                }
            }
            answerPresence(c, std::move(ids), std::move(nodes), std::move(lastSeen));
            // The socket was paused by onText's false, so it is resumed only after the presence
            // answer is sent.
            c->resume();
        });
    };
    // Without a cluster, nodes stays empty and every device's online state comes from this node
    // alone.
    if (!cluster_) {
        readStore(std::move(ids), {});
        return false;
    }
    // The IDs move into a shared_ptr so the locate callback, which may run later, can hand them on
    // to readStore.
    auto shared = std::make_shared<std::vector<std::string>>(std::move(ids));
    cluster_->locate(*shared, [shared, readStore](std::vector<std::string> nodes) {
        // A reply of the wrong length is treated as if no device were found on any node.
        if (nodes.size() != shared->size()) nodes.assign(shared->size(), "");
        readStore(std::move(*shared), std::move(nodes));
    });
    return false;
}

void SignalingHub::answerPresence(const std::shared_ptr<Connection>& c, std::vector<std::string> ids,
                                  std::vector<std::string> nodes, std::vector<std::optional<std::int64_t>> lastSeen)
{
    const std::int64_t now = clock_.wallMs();
    // Old subscriptions are dropped first, so a new presence_sub replaces the whole watch list
    // rather than adding to it.
    unsubscribe(*c);
    PresenceMessage reply;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        PresenceItem item;
        item.pvId = ids[i];
        {
            auto& part = devices_.of(ids[i]);
            std::lock_guard lock(part.mutex);
            part.value.watchers[ids[i]][c->id()] = c;
            // A device counts as online if this node holds it or if the cluster placed it on some
            // node.
            item.online = part.value.online.count(ids[i]) > 0 || (!nodes.empty() && !nodes[i].empty());
        }
        // An online device gets now as its last-seen. An offline one with no stored time gets no
        // last-seen at all.
        if (item.online)
            item.lastSeen = utcFromMs(now);
        else if (lastSeen[i])
            item.lastSeen = utcFromMs(*lastSeen[i]);
        reply.items.push_back(std::move(item));
    }
    // Kept on the socket so unsubscribe can find and remove exactly these watcher entries.
    c->peer.watching = std::move(ids);
    deliver(*c, reply);
}

void SignalingHub::pushPresence(const std::string& pvId, bool online, std::int64_t lastSeenMs)
{
    std::vector<std::shared_ptr<Connection>> targets;
    {
        auto& part = devices_.of(pvId);
        std::lock_guard lock(part.mutex);
        const auto it = part.value.watchers.find(pvId);
        if (it == part.value.watchers.end()) return;
        // Expired weak pointers are skipped; their entries stay until that socket's unsubscribe
        // removes them.
        for (const auto& [id, weak] : it->second)
            if (auto connection = weak.lock()) targets.push_back(std::move(connection));
    }
    if (targets.empty()) return;
    PresenceMessage push;
    push.items.push_back(PresenceItem{pvId, online, utcFromMs(lastSeenMs)});
    const auto text = shareText(push.encode());
    // Sending happens outside the shard lock, with one encoded text shared by all targets.
    for (const auto& t : targets) deliver(*t, PresenceMessage::kType, text);
}

void SignalingHub::unsubscribe(Connection& c)
{
    for (const std::string& id : c.peer.watching) {
        auto& part = devices_.of(id);
        std::lock_guard lock(part.mutex);
        const auto it = part.value.watchers.find(id);
        if (it == part.value.watchers.end()) continue;
        it->second.erase(c.id());
        // An ID with no watchers left is erased, so the map does not keep empty entries.
        if (it->second.empty()) part.value.watchers.erase(it);
    }
    c.peer.watching.clear();
}

// ---- connection requests ----

bool SignalingHub::handleConnect(const std::shared_ptr<Connection>& c, const ConnectMessage& m)
{
    // A malformed host ID is refused as unknown_host before any lookup.
    if (!isDeviceId(m.hostId)) {
        refuse(*c, m.type(), m.req, "unknown_host", "no such device");
        return true;
    }
    // The common case needs neither the store nor the other nodes: done here, without a job.
    if (!cluster_ && m.auth.kind != "trusted") {
        if (auto host = holderOf(m.hostId)) {
            const std::int64_t now = clock_.steadyMs();
            auto& requests = requests_.of(m.req);
            {
                std::lock_guard lock(requests.mutex);
                // The ID is checked before the attempt is counted, so a reused req costs no
                // attempt. add checks again, because another frame can take the ID between the two
                // locks.
                if (requests.value.find(m.req, now)) {
                    refuse(*c, m.type(), m.req, "bad_request", "request ID already in use");
                    return true;
                }
            }
            const std::string& senderId = c->peer.pvId;
            std::optional<std::int64_t> wait;
            {
                // One key per sender and host, such as "A>B", so each direction between two
                // devices has its own limit.
                const std::string key = senderId + ">" + m.hostId;
                auto& part = connectAttempts_.of(key);
                std::lock_guard lock(part.mutex);
                wait = part.value.attempt(key, now);
            }
            if (wait) {
                refuse(*c, m.type(), m.req, "rate_limited", "too many connection attempts", *wait);
                return true;
            }
            {
                std::lock_guard lock(requests.mutex);
                if (!requests.value.add(m.req, senderId, m.hostId, now)) {
                    refuse(*c, m.type(), m.req, "bad_request", "request ID already in use");
                    return true;
                }
            }
            IncomingMessage incoming;
            incoming.req = m.req;
            incoming.from = m.from;
            incoming.from.pvId = senderId;  // the sender cannot speak for another device
            incoming.from.pubkey = c->peer.pubkey;
            incoming.rights = m.rights;
            incoming.auth = m.auth;
            incoming.expiresIn = limits_.expiresIn;
            deliver(*host, incoming);
            return true;
        }
    }

    auto job = std::make_shared<ConnectJob>();
    job->c = c;
    job->m = m;
    job->senderId = c->peer.pvId;
    job->senderPubkey = c->peer.pubkey;
    // A host held here goes on to the trust check. Otherwise the cluster is asked where the host
    // is. With no cluster, or no node, the store decides between unknown and offline.
    if (holderOf(m.hostId)) {
        connectCheckTrust(job);
    } else if (cluster_) {
        cluster_->locate({m.hostId}, [this, job](std::vector<std::string> nodes) {
            // An empty reply, or this node's own name (the host left here after the check above),
            // counts as no remote node.
            job->hostNode = nodes.empty() || isThisNode(cluster_, nodes[0]) ? "" : nodes[0];
            if (job->hostNode.empty())
                connectOffline(job);
            else
                connectCheckTrust(job);
        });
    } else {
        connectOffline(job);
    }
    // Done already (everything was at hand), or the last step resumes the socket.
    return job->state.exchange(1) == 2;
}

void SignalingHub::connectCheckTrust(std::shared_ptr<ConnectJob> job)
{
    // Only auth kind "trusted" needs the store; other kinds go straight to the attempt limit.
    if (job->m.auth.kind != "trusted") return connectCheckLimit(std::move(job));
    // Whether the two devices trust each other is read from the store.
    storeWork_.post([this, job] {
        bool allowed = false;
        try {
            allowed = trust_.trustedConnect(job->senderId, job->m.hostId);
        } catch (const std::exception& e) {
            log_.error(std::string("store failed: ") + e.what());
            refuse(*job->c, job->m.type(), job->m.req, "internal", "store failure");
            // A 1 from the exchange means handleConnect already returned false, so this step owes
            // the resume. A 0 means handleConnect will see 2 and report the job done itself.
            if (job->state.exchange(2) == 1) job->c->resume();
            return;
        }
        if (!allowed) {
            refuse(*job->c, job->m.type(), job->m.req, "not_trusted", "devices are not trusted by one account");
            if (job->state.exchange(2) == 1) job->c->resume();
            return;
        }
        connectCheckLimit(job);
    });
}

void SignalingHub::connectCheckLimit(std::shared_ptr<ConnectJob> job)
{
    {
        auto& part = requests_.of(job->m.req);
        std::lock_guard lock(part.mutex);
        // The same early check as the fast path, so a reused ID is refused without using up an
        // attempt.
        if (part.value.find(job->m.req, clock_.steadyMs())) {
            refuse(*job->c, job->m.type(), job->m.req, "bad_request", "request ID already in use");
            if (job->state.exchange(2) == 1) job->c->resume();
            return;
        }
    }
    // Only attempts that would reach the host count.
    const std::string key = job->senderId + ">" + job->m.hostId;
    auto decided = [this, job](std::optional<std::int64_t> wait) {
        if (wait) {
            refuse(*job->c, job->m.type(), job->m.req, "rate_limited", "too many connection attempts", *wait);
            if (job->state.exchange(2) == 1) job->c->resume();
            return;
        }
        connectDeliver(job);
    };
    // With a cluster, the attempt is decided by the cluster with the same per-minute limit and a
    // 60000 ms window, and the answer comes back through decided.
    if (cluster_) return cluster_->attempt(key, limits_.connectAttemptsPerMinute, 60'000, std::move(decided));
    std::optional<std::int64_t> wait;
    {
        auto& part = connectAttempts_.of(key);
        std::lock_guard lock(part.mutex);
        wait = part.value.attempt(key, clock_.steadyMs());
    }
    decided(wait);
}

void SignalingHub::connectDeliver(std::shared_ptr<ConnectJob> job)
{
    const ConnectMessage& m = job->m;
    auto finish = [job] {
        if (job->state.exchange(2) == 1) job->c->resume();
    };
    // The sender was replaced by another socket meanwhile: it speaks for no device any more.
    if (!registered(*job->c)) return finish();
    IncomingMessage incoming;
    incoming.req = m.req;
    incoming.from = m.from;
    incoming.from.pvId = job->senderId;  // the sender cannot speak for another device
    incoming.from.pubkey = job->senderPubkey;
    incoming.rights = m.rights;
    incoming.auth = m.auth;
    incoming.expiresIn = limits_.expiresIn;

    const std::int64_t now = clock_.steadyMs();
    std::shared_ptr<Connection> host;
    // An empty hostNode means the host was local when looked up. It is looked up again because it
    // may have left since.
    if (job->hostNode.empty()) {
        host = holderOf(m.hostId);
        if (!host) return connectOffline(job);  // gone meanwhile
    }
    {
        auto& part = requests_.of(m.req);
        std::lock_guard lock(part.mutex);
        // remoteNode records the host's node, so later frames for this request are sent there
        // first.
        if (!part.value.add(m.req, job->senderId, m.hostId, now, job->hostNode)) {
            refuse(*job->c, m.type(), m.req, "bad_request", "request ID already in use");
            return finish();
        }
    }
    if (host) {
        deliver(*host, incoming);
        return finish();
    }
    // A host on another node gets the incoming as a routed frame with hops 0. This lets the
    // receiving node forward it once if the host has moved.
    RoutedFrame frame{std::string(IncomingMessage::kType),
                      m.hostId,
                      m.req,
                      RoutedFrame::Effect::incoming,
                      job->senderId,
                      m.hostId,
                      cluster_->nodeId(),
                      0,
                      incoming.encode()};
    // On a failed send, the request is removed and the sender hears host_offline. finish runs
    // right after send without waiting for this callback, so the refusal can arrive after the
    // socket was resumed.
    cluster_->send(job->hostNode, frame, [this, job](bool delivered) {
        if (delivered) return;
        // The host's node is gone: the device is offline until it comes back elsewhere.
        {
            auto& part = requests_.of(job->m.req);
            std::lock_guard lock(part.mutex);
            part.value.remove(job->m.req);
        }
        refuse(*job->c, job->m.type(), job->m.req, "host_offline", "the device is not connected");
    });
    finish();
}

void SignalingHub::connectOffline(std::shared_ptr<ConnectJob> job)
{
    // Tell an unknown ID from an offline device, with the store.
    storeWork_.post([this, job] {
        std::optional<DeviceRecord> known;
        try {
            known = store_.findById(job->m.hostId);
            if (!known)
                refuse(*job->c, job->m.type(), job->m.req, "unknown_host", "no such device");
            else
                refuse(*job->c, job->m.type(), job->m.req, "host_offline", "the device is not connected");
        } catch (const std::exception& e) {
            log_.error(std::string("store failed: ") + e.what());
            // A store failure gives internal. Every path ends by marking the job finished.
            refuse(*job->c, job->m.type(), job->m.req, "internal", "store failure");
        }
        if (job->state.exchange(2) == 1) job->c->resume();
    });
}

void SignalingHub::handleAnswer(const std::shared_ptr<Connection>& c, AnswerMessage m)
{
    const std::int64_t now = clock_.steadyMs();
    RequestTable::Request r;
    bool known = false;
    {
        auto& part = requests_.of(m.req);
        std::lock_guard lock(part.mutex);
        RequestTable::Request* found = part.value.find(m.req, now);
        // Only the request's host may answer, and only once. A second answer, or one from the
        // controller, is refused as unknown_request.
        if (found && found->hostId == c->peer.pvId && !found->answered) {
            if (m.accepted)
                part.value.accept(*found, now);
            else
                part.value.closeSoon(*found, now);
            // Copied while the lock is held, so the routing below uses values that no other thread
            // can change.
            r = *found;
            known = true;
        }
    }
    if (!known) return refuse(*c, m.type(), m.req, "unknown_request", "no such request for this device");
    if (m.accepted)
        m.hostPubkey = c->peer.pubkey;  // the key the controller derives the session from
    else
        m.hostPubkey.reset();
    // Goes to the controller. The effect lets the controller's node, if remote, mark the request
    // accepted or closing in its own table.
    route(RoutedFrame{std::string(AnswerMessage::kType), r.controllerId, m.req,
                      m.accepted ? RoutedFrame::Effect::accepted : RoutedFrame::Effect::refused, r.controllerId,
                      r.hostId, "", 0, m.encode()},
          AnswerMessage::kType, r.remoteNode);
}

void SignalingHub::handleRelay(const std::shared_ptr<Connection>& c, std::string_view type, std::string_view text,
                               const std::string& req, const std::string& to, bool bye)
{
    const std::int64_t now = clock_.steadyMs();
    const std::string& sender = c->peer.pvId;
    RequestTable::Request r;
    bool parties = false;
    {
        auto& part = requests_.of(req);
        std::lock_guard lock(part.mutex);
        RequestTable::Request* found = part.value.find(req, now);
        // The sender and "to" must be the request's two parties, in either direction (controller A
        // to host B, or B to A); anything else is unknown_request.
        parties = found && ((sender == found->controllerId && to == found->hostId) ||
                            (sender == found->hostId && to == found->controllerId));
        if (parties) {
            // A "bye" starts the closing delay, while sdp and ice keep an accepted request alive.
            if (bye)
                part.value.closeSoon(*found, now);
            else
                part.value.touch(*found, now);
            r = *found;
        }
    }
    if (!parties) return refuse(*c, type, req, "unknown_request", "no such request between these devices");
    // The frame was checked; it goes on as it came, without being written anew.
    route(RoutedFrame{std::string(type), to, req, bye ? RoutedFrame::Effect::bye : RoutedFrame::Effect::relay,
                      r.controllerId, r.hostId, "", 0, std::string(text)},
          type, r.remoteNode);
}

void SignalingHub::route(RoutedFrame frame, std::string_view type, const std::string& node)
{
    // A target held here is served directly, and node is ignored.
    if (auto target = holderOf(frame.to)) return deliver(*target, type, shareText(std::move(frame.text)));
    // Without a cluster, a target not held here means the frame is dropped without a reply.
    if (!cluster_) return;
    // origin tells the receiving node where the sender's device is, so replies can be routed back.
    frame.origin = cluster_->nodeId();
    auto viaLookup = [this](RoutedFrame f) {
        cluster_->locate({f.to}, [this, f](std::vector<std::string> nodes) {
            // Nothing is sent if no node holds the target or the lookup points back to this node.
            if (nodes.empty() || nodes[0].empty() || isThisNode(cluster_, nodes[0])) return;
            cluster_->send(nodes[0], f, nullptr);
        });
    };
    if (node.empty()) return viaLookup(std::move(frame));
    // The node known for the request; if it is gone, the device may be on another one now.
    auto shared = std::make_shared<RoutedFrame>(std::move(frame));
    // The request's known node is tried first, and a lookup follows only if that send fails.
    cluster_->send(node, *shared, [shared, viaLookup](bool delivered) {
        if (!delivered) viaLookup(std::move(*shared));
    });
}

// ---- from the other nodes ----

void SignalingHub::onRoutedFrame(RoutedFrame f)
{
    const auto target = holderOf(f.to);
    if (!target) {
        // A frame with hops 0 is looked up and forwarded once with hops 1. Frames with hops 1 are
        // not forwarded again, so a frame crosses at most two nodes.
        if (f.hops == 0) {
            // The device moved to another node after the sender looked it up.
            f.hops = 1;
            cluster_->locate({f.to}, [this, f](std::vector<std::string> nodes) {
                if (!nodes.empty() && !nodes[0].empty() && !isThisNode(cluster_, nodes[0]))
                    cluster_->send(nodes[0], f, nullptr);
            });
        } else if (f.effect == RoutedFrame::Effect::incoming) {
            // On the second hop, a lost incoming becomes host_offline for the controller, sent
            // back to the origin node with hops 1 so it is never forwarded.
            ErrorMessage error("host_offline", "the device is not connected", 0, f.req);
            cluster_->send(
                f.origin,
                RoutedFrame{std::string(ErrorMessage::kType), f.controllerId, f.req, RoutedFrame::Effect::none,
                            f.controllerId, f.hostId, cluster_->nodeId(), 1, error.encode()},
                nullptr);
        }
        return;
    }
    const std::int64_t now = clock_.steadyMs();
    {
        auto& part = requests_.of(f.req);
        std::lock_guard lock(part.mutex);
        RequestTable& table = part.value;
        if (f.effect == RoutedFrame::Effect::incoming) {
            // An incoming opens the request here, with origin as its remote node. If the ID is
            // taken here, the frame is dropped without a reply.
            if (!table.add(f.req, f.controllerId, f.hostId, now, f.origin)) return;  // the ID is taken here
        } else if (RequestTable::Request* r = table.find(f.req, now)) {
            // Each frame updates remoteNode to the sender's node, so replies follow a device that
            // has moved.
            r->remoteNode = f.origin;
            if (f.effect == RoutedFrame::Effect::accepted)
                table.accept(*r, now);
            else if (f.effect == RoutedFrame::Effect::refused || f.effect == RoutedFrame::Effect::bye)
                table.closeSoon(*r, now);
            else if (f.effect == RoutedFrame::Effect::relay)
                table.touch(*r, now);
        }
    }
    deliver(*target, f.type, shareText(std::move(f.text)));
}

void SignalingHub::onRemotePresence(const std::string& pvId, bool online, std::int64_t lastSeenMs)
{
    // A device that came to this node since is online, whatever its old node says.
    if (!online && holderOf(pvId)) return;
    pushPresence(pvId, online, lastSeenMs);
}

void SignalingHub::onRemoteReplaced(const std::string& pvId)
{
    std::shared_ptr<Connection> old;
    {
        auto& part = devices_.of(pvId);
        std::lock_guard lock(part.mutex);
        const auto o = part.value.online.find(pvId);
        if (o == part.value.online.end()) return;
        old = o->second.connection.lock();
        // The local holder is erased before the socket is closed, so onClose for it finds no
        // holding and neither pushes "offline" nor releases the claim.
        part.value.online.erase(o);
    }
    if (!old) return;
    old->close(4000, "replaced");
    log_.info(who(*old) + " replaced by a socket on another node");
}

// ---- shared helpers ----

void SignalingHub::deliver(Connection& to, std::string_view type, std::shared_ptr<const std::string> text)
{
    // Both overloads count the message as routed under its type before sending it.
    metrics_.countRouted(type);
    to.send(std::move(text));
}

void SignalingHub::deliver(Connection& to, const SignalingMessage& m)
{
    metrics_.countRouted(m.type());
    // Unlike the shared-text overload, this one encodes the message on every call.
    to.send(m.encode());
}

void SignalingHub::refuse(Connection& c, std::string_view messageType, std::optional<std::string> req,
                          const std::string& code, const std::string& text, std::int64_t retryAfter)
{
    // refuse counts the code and logs, but leaves the socket open. The error echoes req when one
    // is given, along with retryAfter.
    metrics_.countError(code);
    if (log_.enabled(LogLevel::info)) log_.info(who(c) + " refused " + std::string(messageType) + ": " + code);
    ErrorMessage error(code, text, retryAfter, std::move(req));
    c.send(error.encode());
}

std::shared_ptr<Connection> SignalingHub::holderOf(const std::string& pvId)
{
    auto& part = devices_.of(pvId);
    std::lock_guard lock(part.mutex);
    const auto o = part.value.online.find(pvId);
    // A holder whose socket has expired counts as offline, although its entry stays in the map.
    return o == part.value.online.end() ? nullptr : o->second.connection.lock();
}

bool SignalingHub::registered(const Connection& c)
{
    if (c.peer.pvId.empty()) return false;
    auto& part = devices_.of(c.peer.pvId);
    std::lock_guard lock(part.mutex);
    const auto o = part.value.online.find(c.peer.pvId);
    // Holding requires the same connection ID, not merely the same device ID.
    return o != part.value.online.end() && o->second.id == c.id();
}

void SignalingHub::sweep()
{
    const std::int64_t now = clock_.steadyMs();
    // Each shard is swept under its own lock, in turn.
    requests_.forEach([now](RequestTable& t) { t.sweep(now); });
    connectAttempts_.forEach([now](AttemptLimiter& l) { l.prune(now); });
}

void SignalingHub::closeAll(std::uint16_t code, const std::string& reason)
{
    {
        std::lock_guard lock(stopMutex_);
        // Set before the walk, so onOpen closes any socket added after the walk has passed its
        // shard.
        stopCode_ = code;
        stopReason_ = reason;
    }
    connections_.forEach([&](Connections& all) {
        for (auto& [id, weak] : all)
            if (auto connection = weak.lock()) connection->close(code, reason);
    });
}

bool SignalingHub::isOnline(const std::string& pvId)
{
    if (holderOf(pvId)) return true;
    if (!cluster_) return false;
    auto answer = std::make_shared<std::promise<bool>>();
    auto result = answer->get_future();
    cluster_->locate(
        {pvId}, [answer](std::vector<std::string> nodes) { answer->set_value(!nodes.empty() && !nodes[0].empty()); });
    // Blocks the caller for up to one second waiting for the cluster; no answer in time counts as
    // offline.
    return result.wait_for(std::chrono::seconds(1)) == std::future_status::ready && result.get();
}

std::vector<std::pair<std::string, std::uint64_t>> SignalingHub::heldDevices()
{
    std::vector<std::pair<std::string, std::uint64_t>> out;
    devices_.forEach([&](DeviceShard& s) {
        // Each shard is read under its own lock, so the list is not one atomic snapshot across
        // shards.
        for (const auto& [pvId, holder] : s.online) out.emplace_back(pvId, holder.id);
    });
    return out;
}

std::int64_t SignalingHub::knownDevices()
{
    try {
        return store_.deviceCount();
    } catch (const std::exception&) {
        // -1 stands for a store failure.
        return -1;
    }
}

Metrics::Gauges SignalingHub::gauges()
{
    Metrics::Gauges g;
    // The counts are summed shard by shard and may be slightly out of step with each other.
    g.openConnections = open_.load();
    devices_.forEach([&](DeviceShard& s) { g.registeredDevices += static_cast<std::int64_t>(s.online.size()); });
    requests_.forEach([&](RequestTable& t) { g.pendingRequests += static_cast<std::int64_t>(t.size()); });
    return g;
}

}  // namespace pv::server
