/*
 * Runs one WebRTC peer connection on a webrtcbin inside its own pipeline, turning webrtcbin's
 * signals, properties and promises into the PeerConnection interface. Work started by a call
 * (offer, answer, descriptions, statistics) is registered in pending_ first; the promise callback
 * runs on a GStreamer thread and completes it through postToMain, and shutDown fails every entry
 * still waiting. Signal and bus callbacks receive a Data copy and reach the object only through
 * gate_->post, which shutDown closes before anything is torn down. Senders stay unlinked until a
 * payload type is known, from createOffer or from a remote offer. A pre-negotiated heartbeat
 * channel pings every second; its echoes give the round-trip time and, with webrtcbin's connection
 * state, feed ConnectionLiveness, whose stateChanged becomes connectionStateChanged.
 */
#include "app/services/webrtc/gst_peer_connection.h"

#include "app/engine/debug_log.h"
#include "app/services/webrtc/ice_server_uris.h"

#include <gst/sdp/sdp.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include <QPointer>

namespace pv::gst {

namespace {

// Calls `onReply` on webrtcbin's thread with the promise's reply (null when there is none).
GstPromise* makePromise(std::function<void(const GstStructure*)> onReply)
{
    // The callback lives on the heap and belongs to the promise; the destroy notify deletes it
    // when the promise is finalized.
    auto* fn = new std::function<void(const GstStructure*)>(std::move(onReply));
    return gst_promise_new_with_change_func(
        [](GstPromise* promise, gpointer data) {
            auto* callback = static_cast<std::function<void(const GstStructure*)>*>(data);
            // The change function runs once the promise has a result, so gst_promise_wait returns
            // at once here; only a REPLIED promise carries a structure, so an interrupted or
            // expired one reports null.
            const GstStructure* reply =
                gst_promise_wait(promise) == GST_PROMISE_RESULT_REPLIED ? gst_promise_get_reply(promise) : nullptr;
            (*callback)(reply);
        },
        fn, [](gpointer data) { delete static_cast<std::function<void(const GstStructure*)>*>(data); });
}

// The "error" of a promise reply, if any.
std::optional<std::string> replyError(const GstStructure* reply)
{
    // A missing reply is not an error here; each caller decides what a null reply means.
    if (!reply || !gst_structure_has_field(reply, "error")) return std::nullopt;
    GError* error = nullptr;
    // gst_structure_get copies the GError out of the reply, and the copy goes to takeError.
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    return takeError(error);
}

// One-to-one mapping of webrtcbin's states; a value outside the enum falls back to newState.
PeerConnectionState fromGst(GstWebRTCPeerConnectionState s)
{
    switch (s) {
        case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
            return PeerConnectionState::newState;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
            return PeerConnectionState::connecting;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
            return PeerConnectionState::connected;
        case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
            return PeerConnectionState::disconnected;
        case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
            return PeerConnectionState::failed;
        case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
            return PeerConnectionState::closed;
    }
    return PeerConnectionState::newState;
}

// Follows the SCTP transport's DTLS transport when data channels exist, otherwise the first
// transceiver sender that has one, down to its ICE transport; the caller unrefs the result.
GstWebRTCICETransport* iceTransportOf(GstElement* webrtc)
{
    GstWebRTCDTLSTransport* dtls = nullptr;
    GstWebRTCSCTPTransport* sctp = nullptr;
    g_object_get(webrtc, "sctp-transport", &sctp, nullptr);
    if (sctp) {
        g_object_get(sctp, "transport", &dtls, nullptr);
        gst_object_unref(sctp);
    }
    if (!dtls) {
        GArray* transceivers = nullptr;
        g_signal_emit_by_name(webrtc, "get-transceivers", &transceivers);
        for (guint i = 0; transceivers && !dtls && i < transceivers->len; ++i) {
            auto* t = g_array_index(transceivers, GstWebRTCRTPTransceiver*, i);
            GstWebRTCRTPSender* sender = nullptr;
            g_object_get(t, "sender", &sender, nullptr);
            if (sender) {
                g_object_get(sender, "transport", &dtls, nullptr);
                gst_object_unref(sender);
            }
        }
        if (transceivers) g_array_unref(transceivers);
    }
    // Neither a data channel nor a sending transceiver yet: null, and layerStats then reports no
    // selected pair.
    if (!dtls) return nullptr;
    GstWebRTCICETransport* ice = nullptr;
    g_object_get(dtls, "transport", &ice, nullptr);
    gst_object_unref(dtls);
    return ice;
}

// Receiver reports every second instead of rtpsession's five: the sender's adaptation reads the
// loss from them, and a second's worth of a congested link is already a frozen picture.
void onNewSsrc(GstElement* rtpbin, guint session, guint, gpointer)
{
    GObject* internal = nullptr;
    g_signal_emit_by_name(rtpbin, "get-internal-session", session, &internal);
    if (!internal) return;
    // The interval is in nanoseconds, so GST_SECOND asks for one report per second.
    g_object_set(internal, "rtcp-min-interval", static_cast<guint64>(GST_SECOND), nullptr);
    g_object_unref(internal);
}

// The host sends a picture only when its screen changes, so the gap to the next packet says nothing
// about a loss. By default the jitter buffer guesses when the next packet is due from the spacing so
// far, asks for it again and then declares it lost; when the real next picture comes later than
// that guess, its packet is dropped as too late and the decoder waits for a key frame. Losses are
// still found (and retransmitted) from the gap when a later packet arrives.
void onNewJitterBuffer(GstElement*, GstElement* jitterBuffer, guint, guint, gpointer)
{
    // Set only when the jitter buffer class has the property, so a class without it keeps its
    // defaults instead of warning.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(jitterBuffer), "rtx-next-seqnum"))
        g_object_set(jitterBuffer, "rtx-next-seqnum", FALSE, nullptr);
}

void tuneRtpBin(GstElement* webrtc)
{
    // The lookup returns a reference, released once both handlers are connected.
    GstElement* rtpbin = gst_bin_get_by_name(GST_BIN(webrtc), "rtpbin");
    if (!rtpbin) {
        debugLog("webrtc: no rtpbin in webrtcbin, receiver reports at the default interval");
        return;
    }
    // Connected in the constructor, before the pipeline plays, so the first session and jitter
    // buffer are already tuned.
    g_signal_connect(rtpbin, "on-new-ssrc", G_CALLBACK(&onNewSsrc), nullptr);
    g_signal_connect(rtpbin, "new-jitterbuffer", G_CALLBACK(&onNewJitterBuffer), nullptr);
    gst_object_unref(rtpbin);
}

LayerStats::Candidate toCandidate(const GstWebRTCICECandidateStats* c)
{
    // Null strings in webrtcbin's stats become empty strings, so a Candidate never holds null.
    return {c->ipaddr ? c->ipaddr : "", static_cast<int>(c->port), c->type ? c->type : "", c->proto ? c->proto : ""};
}

}  // namespace

// All configuration of webrtcbin (policies, servers, ICE agent, handlers) happens before the
// pipeline goes to PLAYING; any refusal throws RtcError from here.
GstPeerConnection::GstPeerConnection(const RtcConfiguration& configuration, Clock& clock, bool playAudio)
    : clock_(clock), playAudio_(playAudio), gate_(std::make_shared<Gate>(this))
{
    ensureInitialized();
    const IceServerUris servers = iceServerUris(configuration.iceServers);
    // liveness_ is a Qt child of this connection, so it is deleted with it; the state the outside
    // sees is liveness's judgement, not webrtcbin's raw state.
    liveness_ = new ConnectionLiveness(clock_, configuration, this);
    connect(liveness_, &ConnectionLiveness::stateChanged, this, &PeerConnection::connectionStateChanged);

    pipeline_.reset(gst_pipeline_new(nullptr));
    // gst_pipeline_new returns a floating reference; sinking it gives pipeline_ a full reference
    // of its own.
    gst_object_ref_sink(pipeline_.get());
    webrtc_ = makeElement("webrtcbin");
    gst_bin_add(GST_BIN(pipeline_.get()), webrtc_);
    // gst_util_set_object_arg parses the configured string into webrtcbin's bundle-policy enum.
    gst_util_set_object_arg(G_OBJECT(webrtc_), "bundle-policy", configuration.bundlePolicy.c_str());
    // Only "relay" changes the policy; any other value leaves webrtcbin's default.
    if (configuration.iceTransportPolicy == "relay")
        g_object_set(webrtc_, "ice-transport-policy", GST_WEBRTC_ICE_TRANSPORT_POLICY_RELAY, nullptr);
    // Received media goes to sinks that do not sync, so the jitter buffer only waits for lost packets.
    g_object_set(webrtc_, "latency", 100u, nullptr);
    tuneRtpBin(webrtc_);
    // webrtcbin takes a single STUN server, so only the first URI is set and the rest are just
    // logged.
    if (!servers.stun.empty()) {
        g_object_set(webrtc_, "stun-server", servers.stun.front().c_str(), nullptr);
        if (servers.stun.size() > 1) debugLog("webrtc: only the first STUN server is used");
    }
    for (const std::string& turn : servers.turn) {
        gboolean added = FALSE;
        g_signal_emit_by_name(webrtc_, "add-turn-server", turn.c_str(), &added);
        if (!added) throw RtcError("TURN server refused by webrtcbin");
    }

    // ice-agent hands back a reference, released once the agent is configured.
    GstWebRTCICE* ice = nullptr;
    g_object_get(webrtc_, "ice-agent", &ice, nullptr);
    if (ice) {
        GObject* agent = nullptr;
        // Only an ICE implementation that exposes an "agent" property can have UPnP switched off;
        // otherwise it is left as it is.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) g_object_get(ice, "agent", &agent, nullptr);
        // UPnP would announce us on every network the machine is on.
        if (agent) {
            g_object_set(agent, "upnp", FALSE, nullptr);
            g_object_unref(agent);
        }
        // Each configured address restricts gathering; one address refused aborts construction.
        for (const std::string& address : configuration.localAddresses) {
            gboolean ok = FALSE;
            g_signal_emit_by_name(ice, "add-local-ip-address", address.c_str(), &ok);
            if (!ok) throw RtcError("cannot restrict ICE to " + address);
        }
        gst_object_unref(ice);
    } else {
        throw RtcError("webrtcbin has no ICE agent");
    }

    // Every handler gets the same gate, raw object pointer and playAudio, so callbacks never read
    // members of the connection on their own thread.
    const Data data{gate_, this, {.playAudio = playAudio_}};
    handlers_ = {
        connectHandler(webrtc_, "on-ice-candidate", G_CALLBACK(&GstPeerConnection::onIceCandidate), data),
        connectHandler(webrtc_, "notify::connection-state", G_CALLBACK(&GstPeerConnection::onConnectionState), data),
        connectHandler(webrtc_, "on-data-channel", G_CALLBACK(&GstPeerConnection::onDataChannel), data),
        connectHandler(webrtc_, "pad-added", G_CALLBACK(&GstPeerConnection::onPadAdded), data)};
    GstBus* bus = gst_element_get_bus(pipeline_.get());
    // A sync handler runs on the posting thread and drops every message, so nothing piles up on a
    // bus that no loop polls; its heap copy of Data is deleted when shutDown replaces the handler.
    gst_bus_set_sync_handler(bus, &GstPeerConnection::onBusMessage, new Data(data),
                             [](gpointer p) { delete static_cast<Data*>(p); });
    gst_object_unref(bus);
    if (gst_element_set_state(pipeline_.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw RtcError("webrtcbin could not start");

    // Both ends create this channel themselves (pre-negotiated id): it never reaches dataChannel().
    GstStructure* options =
        gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, FALSE, "max-retransmits", G_TYPE_INT, 0, "negotiated",
                          G_TYPE_BOOLEAN, TRUE, "id", G_TYPE_INT, heartbeatChannelId, nullptr);
    // Unordered with no retransmission, so a late ping is lost rather than delayed behind newer
    // ones.
    GstWebRTCDataChannel* hb = nullptr;
    g_signal_emit_by_name(webrtc_, "create-data-channel", "peraview-heartbeat", options, &hb);
    gst_structure_free(options);
    if (hb) {
        // No activity callback: heartbeat traffic reports liveness itself in onHeartbeatMessage.
        heartbeat_ = std::make_shared<GstDataChannel>(hb, nullptr);
        g_object_unref(hb);
        connect(heartbeat_.get(), &DataChannel::messageReceived, this,
                [this](const QByteArray& data, bool) { onHeartbeatMessage(data); });
    }
    // One ping per second while the channel is open; shutDown resets the timer to stop it.
    heartbeatTimer_ = clock_.periodic(std::chrono::seconds(1), this, [this] { heartbeat(); });
}

GstPeerConnection::~GstPeerConnection()
{
    // Runs whether or not close() already shut the connection down.
    shutDown();
}

void GstPeerConnection::shutDown()
{
    // Closing the gate first keeps callbacks raised while the pipeline stops below from reaching a
    // half-dismantled object.
    gate_->close();
    heartbeatTimer_.reset();
    if (webrtc_) {
        // std::exchange empties handlers_, so a second shutDown disconnects nothing.
        for (const gulong id : std::exchange(handlers_, {})) g_signal_handler_disconnect(webrtc_, id);
    }
    // The whole pipeline stops first: a sending branch whose streaming thread is blocked inside
    // webrtcbin (a connection that never came up) cannot be stopped on its own.
    if (pipeline_) {
        gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
        GstBus* bus = gst_element_get_bus(pipeline_.get());
        // Removing the sync handler also runs its destroy notify, freeing that handler's Data
        // copy.
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
    }
    // Senders, channels and tracks are marked only after the pipeline is stopped, so no streaming
    // thread still uses them.
    for (auto& s : senders_) s->remove();
    for (auto& c : channels_) c->markClosed();
    if (heartbeat_) heartbeat_->markClosed();
    for (auto& t : remoteTracks_) t->stop();
    // Their coroutines resume from the event loop, after this object is gone if it is going.
    pending_.failAll("peer connection closed");
}

template <typename T>
Pending<T> GstPeerConnection::newOperation()
{
    // Refused once closed, so no operation is registered that nothing would ever complete.
    if (closed_) throw RtcError("peer connection closed");
    return pending_.add<T>();
}

std::shared_ptr<DataChannel> GstPeerConnection::createDataChannel(const std::string& label, DataChannelInit init)
{
    if (closed_) throw RtcError("peer connection closed");
    GstStructure* options = gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, init.ordered, nullptr);
    // Without maxRetransmits the channel is reliable.
    if (init.maxRetransmits) gst_structure_set(options, "max-retransmits", G_TYPE_INT, *init.maxRetransmits, nullptr);
    // veryLow, medium and high map directly; low and any other value become LOW.
    const GstWebRTCPriorityType priority = [&] {
        switch (init.priority) {
            case DataChannelPriority::veryLow:
                return GST_WEBRTC_PRIORITY_TYPE_VERY_LOW;
            case DataChannelPriority::medium:
                return GST_WEBRTC_PRIORITY_TYPE_MEDIUM;
            case DataChannelPriority::high:
                return GST_WEBRTC_PRIORITY_TYPE_HIGH;
            case DataChannelPriority::low:
                break;
        }
        return GST_WEBRTC_PRIORITY_TYPE_LOW;
    }();
    gst_structure_set(options, "priority", GST_TYPE_WEBRTC_PRIORITY_TYPE, priority, nullptr);
    GstWebRTCDataChannel* raw = nullptr;
    g_signal_emit_by_name(webrtc_, "create-data-channel", label.c_str(), options, &raw);
    gst_structure_free(options);
    if (!raw) throw RtcError("cannot create data channel " + label);
    // The channel may outlive this connection (closed): it must not reach back into it then.
    auto channel = std::make_shared<GstDataChannel>(raw, [liveness = QPointer<ConnectionLiveness>(liveness_)] {
        if (liveness) liveness->heardFromPeer();
    });
    g_object_unref(raw);
    // Kept so close() and shutDown can close and mark it.
    channels_.push_back(channel);
    return channel;
}

// Every payload type in either description is recorded, then the lowest free dynamic type is
// handed out and reserved. Example: with 96 and 97 used, this returns 98 and the next call 99.
// payloadTypes_ only grows, so a type is never handed out twice.
int GstPeerConnection::freePayloadType()
{
    for (const auto* media : {&localMedia_, &remoteMedia_}) {
        for (const SdpMedia& m : *media) {
            for (const auto& c : m.codecs) payloadTypes_.insert(c.payloadType);
        }
    }
    for (int pt = 96; pt <= 127; ++pt) {
        if (!payloadTypes_.contains(pt)) {
            payloadTypes_.insert(pt);
            return pt;
        }
    }
    // All 32 dynamic types from 96 to 127 are taken.
    throw RtcError("no payload type left");
}

void GstPeerConnection::addReceiveOnlyTransceiver(MediaKind kind)
{
    if (closed_) throw RtcError("peer connection closed");
    GstCaps* caps = codecCaps(kind, freePayloadType());
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_signal_emit_by_name(webrtc_, "add-transceiver", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY, caps,
                          &transceiver);
    gst_caps_unref(caps);
    if (!transceiver) throw RtcError("cannot add a receive-only transceiver");
    // do-nack makes the receiving side ask for lost packets again.
    g_object_set(transceiver, "do-nack", TRUE, nullptr);
    gst_object_unref(transceiver);
}

QCoro::Task<SessionDescription> GstPeerConnection::createOffer()
{
    // Senders still unlinked get free payload types first, so their media is part of this offer.
    linkPendingSenders(nullptr);
    return createDescription("create-offer", "offer");
}

QCoro::Task<SessionDescription> GstPeerConnection::createAnswer()
{
    // No linking here: setRemoteDescription already linked senders to the remote offer's payload
    // types.
    return createDescription("create-answer", "answer");
}

QCoro::Task<SessionDescription> GstPeerConnection::createDescription(const char* signal, const char* field)
{
    // Registered before the signal is emitted, so a reply can never arrive before its entry
    // exists.
    auto op = newOperation<SessionDescription>();
    const std::string type = field;
    GstPromise* promise = makePromise([op, type](const GstStructure* reply) {
        std::optional<std::string> error = replyError(reply);
        SessionDescription description{type, {}};
        GstWebRTCSessionDescription* desc = nullptr;
        // A reply error takes precedence; without one, a missing description becomes an error such
        // as "webrtcbin gave no offer".
        if (!error && reply)
            gst_structure_get(reply, type.c_str(), GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &desc, nullptr);
        if (desc) {
            gchar* text = gst_sdp_message_as_text(desc->sdp);
            description.sdp = text;
            g_free(text);
            gst_webrtc_session_description_free(desc);
        } else if (!error) {
            error = "webrtcbin gave no " + type;
        }
        // The reply structure belongs to the promise, so only the SDP text and the error cross to
        // the main thread.
        postToMain([op, error, description] {
            op.complete(error ? Outcome<SessionDescription>{std::nullopt, error}
                              : Outcome<SessionDescription>{description, std::nullopt});
        });
    });
    // The null argument is the empty options structure of the create signal.
    g_signal_emit_by_name(webrtc_, signal, nullptr, promise);
    gst_promise_unref(promise);
    co_return valueOf(co_await op);
}

QCoro::Task<> GstPeerConnection::setDescription(const char* signal, SessionDescription description)
{
    GstWebRTCSDPType type;
    // Any other type, such as "rollback", is refused before an operation is registered.
    if (description.type == "offer")
        type = GST_WEBRTC_SDP_TYPE_OFFER;
    else if (description.type == "answer")
        type = GST_WEBRTC_SDP_TYPE_ANSWER;
    else if (description.type == "pranswer")
        type = GST_WEBRTC_SDP_TYPE_PRANSWER;
    else
        throw RtcError("unknown description type \"" + description.type + "\"");
    GstSDPMessage* sdp = nullptr;
    // An unparsable SDP also throws before registration, leaving nothing pending.
    if (gst_sdp_message_new_from_text(description.sdp.c_str(), &sdp) != GST_SDP_OK || !sdp)
        throw RtcError("unreadable SDP");
    auto op = newOperation<Unit>();
    // The description takes ownership of sdp, so freeing desc after the emit frees both.
    GstWebRTCSessionDescription* desc = gst_webrtc_session_description_new(type, sdp);
    GstPromise* promise = makePromise([op](const GstStructure* reply) {
        postToMain([op, error = replyError(reply)] {
            op.complete(error ? Outcome<Unit>{std::nullopt, error} : Outcome<Unit>{Unit{}, std::nullopt});
        });
    });
    g_signal_emit_by_name(webrtc_, signal, desc, promise);
    gst_promise_unref(promise);
    gst_webrtc_session_description_free(desc);
    valueOf(co_await op);
}

QCoro::Task<> GstPeerConnection::setLocalDescription(SessionDescription description)
{
    QPointer<GstPeerConnection> self(this);
    // Gathering starts inside the call: candidates must already find their mid.
    localMedia_ = parseSdpMedia(description.sdp);
    co_await setDescription("set-local-description", description);
    // The connection may have been destroyed while waiting; nothing may be touched then.
    if (!self) co_return;
    hasLocal_ = true;
    // Whichever description arrives second tells liveness that negotiation is done.
    if (hasRemote_) liveness_->descriptionsComplete();
}

QCoro::Task<> GstPeerConnection::setRemoteDescription(SessionDescription description)
{
    QPointer<GstPeerConnection> self(this);
    // Parsed up front but stored only after webrtcbin accepts the description, so a rejected one
    // leaves remoteMedia_ unchanged.
    auto media = parseSdpMedia(description.sdp);
    // The answering side sends with the payload types the offer chose.
    if (description.type == "offer") linkPendingSenders(&media);
    co_await setDescription("set-remote-description", description);
    if (!self) co_return;
    remoteMedia_ = std::move(media);
    hasRemote_ = true;
    // Compares the new description with the tracks already received, so tracks the peer stopped
    // sending are ended.
    remoteDescriptionApplied();
    if (hasLocal_) liveness_->descriptionsComplete();
}

// Without an offer each unlinked sender gets a free payload type. With one, it takes the first
// m-line of its kind that no linked sender claims, where the peer receives (recvonly or sendrecv)
// and that lists the sender's encoding. Example: two video m-lines, index 0 already claimed; a new
// video sender uses index 1's payload type if it lists that encoding.
void GstPeerConnection::linkPendingSenders(const std::vector<SdpMedia>* offer)
{
    std::set<int> claimed;
    for (const auto& s : senders_) {
        if (s->isLinked() && s->mlineIndex() >= 0) claimed.insert(s->mlineIndex());
    }
    for (const auto& sender : senders_) {
        // Removed senders are never linked again, and linked ones keep their type.
        if (sender->isLinked() || sender->isRemoved()) continue;
        if (!offer) {
            sender->link(freePayloadType());
            continue;
        }
        const std::string kind(toString(sender->kind()));
        std::optional<int> pt;
        for (size_t i = 0; i < offer->size() && !pt; ++i) {
            const SdpMedia& m = (*offer)[i];
            if (m.kind != kind || claimed.contains(static_cast<int>(i))) continue;
            if (m.direction != "recvonly" && m.direction != "sendrecv") continue;
            pt = m.payloadTypeFor(encodingName(sender->kind()));
            if (pt) claimed.insert(static_cast<int>(i));
        }
        // An unmatched sender stays unlinked and silent; a later createOffer may still link it.
        if (!pt) {
            debugLog(std::string("webrtc: the offer takes no ") + encodingName(sender->kind()) + " " + kind +
                     "; that track is not sent");
            continue;
        }
        // Recorded so freePayloadType never hands the same number out again.
        payloadTypes_.insert(*pt);
        sender->link(*pt);
    }
}

void GstPeerConnection::remoteDescriptionApplied()
{
    // webrtcbin announces no removed pad when the peer stops sending: the description says it.
    for (auto& track : remoteTracks_) {
        const int mline = track->mlineIndex();
        // Tracks already ended, or whose m-line is unknown or beyond the description, are left as
        // they are.
        if (track->isEnded() || mline < 0 || mline >= static_cast<int>(remoteMedia_.size())) continue;
        if (remoteMedia_[mline].peerSends(true)) continue;
        // The track is ended, taken out of every remote stream, then announced as removed.
        track->stop();
        for (auto& [id, stream] : remoteStreams_) stream->removeTrack(track);
        emit trackRemoved(track);
    }
}

QCoro::Task<> GstPeerConnection::addIceCandidate(IceCandidate candidate)
{
    if (closed_) throw RtcError("peer connection closed");
    // An empty candidate marks the end of candidates and is ignored.
    if (candidate.candidate.empty()) co_return;  // end of candidates
    std::string text = candidate.candidate;
    // Accepts both "a=candidate:..." and "candidate:..." and hands webrtcbin the form without
    // "a=".
    if (text.starts_with("a=")) text.erase(0, 2);
    if (!text.starts_with("candidate:")) throw RtcError("not an ICE candidate: " + text);
    // webrtcbin places candidates by m-line index; a candidate carrying only a mid is refused.
    if (candidate.sdpMLineIndex < 0) throw RtcError("candidate without m-line index");
    g_signal_emit_by_name(webrtc_, "add-ice-candidate", guint(candidate.sdpMLineIndex), text.c_str());
    co_return;
}

void GstPeerConnection::restartIce()
{
    // Only logs: the path stays, and liveness keeps reporting.
    debugLog("webrtc: ICE restart is not available; the connection keeps its path (liveness still reports)");
}

std::shared_ptr<RtpSender> GstPeerConnection::addTrack(std::shared_ptr<MediaStreamTrack> track,
                                                       std::shared_ptr<MediaStream> stream)
{
    if (closed_) throw RtcError("peer connection closed");
    if (!track) throw RtcError("addTrack without a track");
    for (const auto& s : senders_) {
        // The same track may be sent again only after its earlier sender was removed.
        if (!s->isRemoved() && s->track() == track) throw RtcError("track already sent");
    }
    // The sender starts unlinked; createOffer or a remote offer links it once a payload type is
    // known.
    auto sender = std::make_shared<GstRtpSender>(pipeline_.get(), webrtc_, std::move(track), std::move(stream));
    senders_.push_back(sender);
    return sender;
}

void GstPeerConnection::removeTrack(const std::shared_ptr<RtpSender>& sender)
{
    auto it = std::find(senders_.begin(), senders_.end(), sender);
    // A sender that belongs to another connection is refused.
    if (it == senders_.end()) throw RtcError("removeTrack: not a sender of this connection");
    (*it)->remove();
    senders_.erase(it);
}

std::vector<std::shared_ptr<RtpSender>> GstPeerConnection::senders() const
{
    return {senders_.begin(), senders_.end()};
}

LayerStats GstPeerConnection::layerStats() const
{
    LayerStats layer;
    // Microseconds to milliseconds, e.g. 1'500'000 µs gives 1500.0.
    layer.timestampMs = static_cast<double>(clock_.now().microsecondsSinceEpoch()) / 1000.0;
    for (const auto& s : senders_) {
        // Unlinked senders have no SSRC or payload type yet and are left out; a linked one without
        // a type reports -1.
        if (!s->isLinked()) continue;
        const auto c = s->counters();
        layer.outbound.push_back(
            {s->ssrc(), s->kind(), s->payloadType().value_or(-1), c.framesSent, c.width, c.height, c.framesPerSecond});
    }
    for (const auto& t : remoteTracks_) {
        if (t->isEnded()) continue;
        const auto c = t->counters();
        layer.inbound.push_back(
            {c.ssrc, t->kind(), c.payloadType, c.rtpBytes, c.framesDecoded, c.width, c.height, c.framesPerSecond});
    }
    // The last heartbeat round trip in seconds, not webrtcbin's own figure.
    layer.roundTripTime = roundTripTime_;
    if (GstWebRTCICETransport* transport = iceTransportOf(webrtc_)) {
        GstWebRTCICE* ice = nullptr;
        g_object_get(webrtc_, "ice-agent", &ice, nullptr);
        GstWebRTCICEStream* stream = nullptr;
        // The selected pair is read only when the transport exposes its ICE stream and the agent
        // is there too.
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(transport), "stream"))
            g_object_get(transport, "stream", &stream, nullptr);
        if (ice && stream) {
            GstWebRTCICECandidateStats* local = nullptr;
            GstWebRTCICECandidateStats* remote = nullptr;
            if (gst_webrtc_ice_get_selected_pair(ice, stream, &local, &remote) && local && remote)
                layer.selectedPair.emplace(toCandidate(local), toCandidate(remote));
            // The stats are freed whether or not a pair was selected.
            if (local) gst_webrtc_ice_candidate_stats_free(local);
            if (remote) gst_webrtc_ice_candidate_stats_free(remote);
        }
        if (stream) gst_object_unref(stream);
        if (ice) gst_object_unref(ice);
        gst_object_unref(transport);
    }
    return layer;
}

QCoro::Task<std::vector<StatsReport>> GstPeerConnection::getStats()
{
    QPointer<GstPeerConnection> self(this);
    using Reply = std::shared_ptr<GstStructure>;
    auto op = newOperation<Reply>();
    GstPromise* promise = makePromise([op](const GstStructure* reply) {
        // The reply belongs to the promise, so a copy with its own deleter crosses to the main
        // thread.
        Reply copy(reply ? gst_structure_copy(reply) : nullptr, [](GstStructure* s) {
            if (s) gst_structure_free(s);
        });
        postToMain([op, copy] {
            op.complete(copy ? Outcome<Reply>{copy, std::nullopt}
                             : Outcome<Reply>{std::nullopt, "webrtcbin gave no statistics"});
        });
    });
    g_signal_emit_by_name(webrtc_, "get-stats", nullptr, promise);
    gst_promise_unref(promise);
    const Reply raw = valueOf(co_await op);
    // The connection died during the wait; layerStats would read freed members.
    if (!self) throw RtcError("peer connection closed");
    // webrtcbin's raw statistics are merged with the figures this class keeps itself.
    co_return buildStatsReports(raw.get(), layerStats());
}

QCoro::Task<> GstPeerConnection::close()
{
    // closed_ makes close idempotent and makes newOperation refuse all later work.
    if (closed_) co_return;
    closed_ = true;
    // Channels are closed while the pipeline still runs; shutDown then only marks them closed.
    for (auto& c : channels_) c->close();
    shutDown();
    // Reports closed through liveness, so connectionStateChanged announces it.
    liveness_->transportStateChanged(PeerConnectionState::closed);
    co_return;
}

void GstPeerConnection::heartbeat()
{
    // No ping while frozen_ or before the heartbeat channel is open.
    if (frozen_ || !heartbeat_ || heartbeat_->state() != DataChannelState::open) return;
    // Nine bytes: 'p' followed by the sender's monotonic time in microseconds, in host byte order.
    QByteArray ping(9, '\0');
    ping[0] = 'p';
    const qint64 now = g_get_monotonic_time();
    std::memcpy(ping.data() + 1, &now, sizeof now);
    try {
        heartbeat_->send(ping);
    } catch (const RtcError& e) {
        debugLog(std::string("webrtc: heartbeat failed: ") + e.what());
    }
}

void GstPeerConnection::onHeartbeatMessage(const QByteArray& data)
{
    // Any nine-byte message, ping or reply, counts as hearing from the peer.
    if (frozen_ || data.size() != 9) return;
    liveness_->heardFromPeer();
    if (data[0] == 'p') {
        QByteArray reply = data;
        // The echo keeps the sender's timestamp, so only the sender's own clock is ever compared.
        reply[0] = 'r';
        try {
            heartbeat_->send(reply);
        } catch (const RtcError&) {
        }
    } else if (data[0] == 'r') {
        qint64 sent = 0;
        std::memcpy(&sent, data.constData() + 1, sizeof sent);
        // Example: sent at 5'000'000 µs, echo back at 5'040'000 µs, giving an rtt of 40'000 µs,
        // stored as 0.04 s; negative values or values of a minute or more are dropped.
        const qint64 rtt = g_get_monotonic_time() - sent;
        if (rtt >= 0 && rtt < 60'000'000) roundTripTime_ = static_cast<double>(rtt) / 1e6;
    }
}

void GstPeerConnection::addRemoteTrack(std::shared_ptr<RemoteFeed> feed, int mline)
{
    auto track = std::make_shared<GstRemoteTrack>(std::move(feed), mline);
    remoteTracks_.push_back(track);
    std::string streamId;
    // The stream id comes from the remote m-line; without one it becomes "remote-" plus the index,
    // e.g. "remote-2", and tracks with the same id share one MediaStream.
    if (mline >= 0 && mline < static_cast<int>(remoteMedia_.size())) streamId = remoteMedia_[mline].streamId;
    if (streamId.empty()) streamId = "remote-" + std::to_string(mline);
    auto& stream = remoteStreams_[streamId];
    if (!stream) stream = std::make_shared<MediaStream>(streamId);
    stream->addTrack(track);
    emit this->track(track, {stream});
}

// Runs on webrtcbin's thread; the candidate text is copied before posting because the string
// belongs to the signal.
void GstPeerConnection::onIceCandidate(GstElement*, guint mline, gchar* candidate, gpointer data)
{
    auto* d = static_cast<Data*>(data);
    std::string text = candidate ? candidate : "";
    d->gate->post([pc = d->object, mline, text] {
        if (text.empty() || pc->closed_) return;
        std::string mid;
        // The mid comes from the local description; an index beyond it leaves the mid empty.
        if (mline < pc->localMedia_.size()) mid = pc->localMedia_[mline].mid;
        emit pc->iceCandidate({text, mid, static_cast<int>(mline)});
    });
}

void GstPeerConnection::onConnectionState(GObject* webrtc, GParamSpec*, gpointer data)
{
    auto* d = static_cast<Data*>(data);
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    // The state is read on the notifying thread; only the value crosses to the main thread.
    g_object_get(webrtc, "connection-state", &state, nullptr);
    d->gate->post([pc = d->object, state] {
        if (!pc->closed_) pc->liveness_->transportStateChanged(fromGst(state));
    });
}

void GstPeerConnection::onDataChannel(GstElement*, GstWebRTCDataChannel* raw, gpointer data)
{
    auto* d = static_cast<Data*>(data);
    gint id = -1;
    g_object_get(raw, "id", &id, nullptr);
    // The heartbeat channel was already created locally with this id.
    if (id == heartbeatChannelId) return;
    // Listen at once, on this thread, so no message is missed before the main thread hears of it.
    auto gate = d->gate;
    GstPeerConnection* pc = d->object;
    auto channel =
        std::make_shared<GstDataChannel>(raw, [gate, pc] { gate->post([pc] { pc->liveness_->heardFromPeer(); }); });
    gate->post([pc, channel] {
        // Stored and announced on the main thread, keeping channels_ single-threaded.
        pc->channels_.push_back(channel);
        emit pc->dataChannel(channel);
    });
}

void GstPeerConnection::onPadAdded(GstElement* webrtc, GstPad* pad, gpointer data)
{
    // Only source pads carry received media.
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    auto* d = static_cast<Data*>(data);
    int mline = -1;
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(pad, "transceiver", &transceiver, nullptr);
    if (transceiver) {
        guint index = G_MAXUINT;
        g_object_get(transceiver, "mlineindex", &index, nullptr);
        // webrtcbin reports an unassigned m-line as G_MAXUINT, mapped to -1.
        mline = index == G_MAXUINT ? -1 : static_cast<int>(index);
        gst_object_unref(transceiver);
    }
    // The branch goes into webrtcbin's own pipeline; the connection object is not touched here.
    GstObject* pipeline = gst_object_get_parent(GST_OBJECT(webrtc));
    // Without a parent there is no pipeline to build the receiving branch in.
    if (!pipeline) return;
    try {
        auto feed = RemoteFeed::attach(GST_ELEMENT(pipeline), pad, d->extra.playAudio);
        // Only the finished feed crosses to the main thread, where addRemoteTrack wraps it.
        d->gate->post([pc = d->object, feed, mline] { pc->addRemoteTrack(feed, mline); });
    } catch (const RtcError& e) {
        d->gate->post([what = std::string(e.what())] { debugLog("webrtc: receiving media failed: " + what); });
    }
    // gst_object_get_parent returned a reference of its own.
    gst_object_unref(pipeline);
}

GstBusSyncReply GstPeerConnection::onBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        // The error text names the element that failed; the debug string is discarded.
        std::string text = takeError(error) + " (" + GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) + ")";
        g_free(debug);
        static_cast<Data*>(data)->gate->post([text] { debugLog("webrtc: pipeline failed: " + text); });
    }
    // Every message is dropped after inspection, errors included.
    return GST_BUS_DROP;
}

}  // namespace pv::gst
