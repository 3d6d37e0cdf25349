/*
 * Wraps a webrtcbin data channel. GLib signal handlers fire on webrtcbin's threads and post each
 * event through a shared Gate as a lambda. Those lambdas call setState or emit the Qt signals.
 * Every handler is connected with the same Data record, which holds the gate and this object. The
 * destructor closes the gate, then disconnects the handlers, then drops its channel reference.
 * Property reads, sends and close go straight to the GStreamer object.
 */
#include "app/services/webrtc/gst_data_channel.h"

#include "app/engine/debug_log.h"

#include <QCoreApplication>
#include <QThread>

namespace pv::gst {

// Holds its own reference on the channel; the destructor releases it.
GstDataChannel::GstDataChannel(GstWebRTCDataChannel* channel, std::function<void()> onActivity)
    : channel_(GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel))),
      gate_(std::make_shared<Gate>(this)),
      onActivity_(std::move(onActivity))
{
    // The object may be built on webrtcbin's thread, so it is moved to the main thread, where the
    // class must live.
    if (thread() != QCoreApplication::instance()->thread()) moveToThread(QCoreApplication::instance()->thread());
    const Data data{gate_, this, {}};
    handlers_ = {connectHandler(channel_, "on-open", G_CALLBACK(&GstDataChannel::onOpen), data),
                 connectHandler(channel_, "on-close", G_CALLBACK(&GstDataChannel::onClose), data),
                 connectHandler(channel_, "on-error", G_CALLBACK(&GstDataChannel::onError), data),
                 connectHandler(channel_, "on-message-data", G_CALLBACK(&GstDataChannel::onData), data),
                 connectHandler(channel_, "on-message-string", G_CALLBACK(&GstDataChannel::onString), data),
                 connectHandler(channel_, "on-buffered-amount-low", G_CALLBACK(&GstDataChannel::onLow), data)};
    // A channel announced by the peer is usually open already.
    GstWebRTCDataChannelState s = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
    // Without this read, a channel already open before the handlers were connected would stay
    // "connecting", since only on-open sets state_ to open.
    g_object_get(channel_, "ready-state", &s, nullptr);
    if (s == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN) state_ = DataChannelState::open;
}

GstDataChannel::~GstDataChannel()
{
    gate_->close();
    for (const gulong id : handlers_) g_signal_handler_disconnect(channel_, id);
    g_object_unref(channel_);
}

std::string GstDataChannel::label() const
{
    gchar* label = nullptr;
    g_object_get(channel_, "label", &label, nullptr);
    // A null label becomes an empty string; g_free accepts null.
    std::string out = label ? label : "";
    g_free(label);
    return out;
}

bool GstDataChannel::ordered() const
{
    gboolean ordered = TRUE;
    g_object_get(channel_, "ordered", &ordered, nullptr);
    return ordered;
}

std::uint64_t GstDataChannel::bufferedAmount() const
{
    guint64 amount = 0;
    g_object_get(channel_, "buffered-amount", &amount, nullptr);
    return amount;
}

void GstDataChannel::setBufferedAmountLowThreshold(std::uint64_t bytes)
{
    g_object_set(channel_, "buffered-amount-low-threshold", guint64(bytes), nullptr);
}

void GstDataChannel::send(const QByteArray& data)
{
    // Checks the state relayed to the main thread, so a channel whose on-open has not arrived yet
    // still throws.
    if (state_ != DataChannelState::open) throw RtcError("data channel " + label() + " is not open");
    // Example: a message of 65,537 bytes throws; one of exactly 65,536 bytes is sent.
    if (data.size() > maxMessageSize)
        throw RtcError("message of " + std::to_string(data.size()) + " bytes is larger than the " +
                       std::to_string(maxMessageSize) + "-byte limit");
    // g_bytes_new copies the bytes, so our reference can be dropped right after the send call.
    GBytes* bytes = g_bytes_new(data.constData(), static_cast<gsize>(data.size()));
    GError* error = nullptr;
    const gboolean ok = gst_webrtc_data_channel_send_data_full(channel_, bytes, &error);
    g_bytes_unref(bytes);
    // Either a false return or a set error counts as failure.
    if (!ok || error) throw RtcError("data channel send: " + takeError(error));
}

void GstDataChannel::close()
{
    // A second close, while closing or after closed, does nothing and emits nothing.
    if (state_ == DataChannelState::closed || state_ == DataChannelState::closing) return;
    // "closing" is reported before webrtcbin is asked to close, so listeners see closing before
    // closed.
    setState(DataChannelState::closing);
    gst_webrtc_data_channel_close(channel_);
}

void GstDataChannel::markClosed()
{
    // Reports closed at once. Any later on-close is ignored by setState.
    setState(DataChannelState::closed);
}

void GstDataChannel::setState(DataChannelState state)
{
    // Once closed, later open or closing events are ignored; a repeated state emits nothing.
    if (state == state_ || state_ == DataChannelState::closed) return;
    state_ = state;
    emit stateChanged(state);
}

void GstDataChannel::onOpen(GstWebRTCDataChannel*, gpointer data)
{
    auto* d = static_cast<Data*>(data);
    d->gate->post([c = d->object] { c->setState(DataChannelState::open); });
}

void GstDataChannel::onClose(GstWebRTCDataChannel*, gpointer data)
{
    auto* d = static_cast<Data*>(data);
    d->gate->post([c = d->object] { c->setState(DataChannelState::closed); });
}

void GstDataChannel::onError(GstWebRTCDataChannel*, GError* error, gpointer data)
{
    auto* d = static_cast<Data*>(data);
    // The message is copied into a string before posting, because the lambda runs after this
    // callback has returned.
    const std::string text = error && error->message ? error->message : "unknown error";
    d->gate->post([c = d->object, text] { debugLog("webrtc: data channel " + c->label() + " failed: " + text); });
}

void GstDataChannel::onData(GstWebRTCDataChannel*, GBytes* bytes, gpointer data)
{
    auto* d = static_cast<Data*>(data);
    gsize size = 0;
    // Null bytes give an empty message. The data is copied into a QByteArray because the lambda
    // runs later.
    const auto* raw = static_cast<const char*>(bytes ? g_bytes_get_data(bytes, &size) : nullptr);
    QByteArray copy(raw, static_cast<qsizetype>(size));
    d->gate->post([c = d->object, copy] {
        // Activity is reported before the message is emitted, so the peer counts as heard before
        // any handler reacts.
        if (c->onActivity_) c->onActivity_();
        emit c->messageReceived(copy, true);
    });
}

void GstDataChannel::onString(GstWebRTCDataChannel*, gchar* text, gpointer data)
{
    auto* d = static_cast<Data*>(data);
    // A text message is delivered with binary set to false; null text becomes an empty message.
    QByteArray copy(text ? text : "");
    d->gate->post([c = d->object, copy] {
        if (c->onActivity_) c->onActivity_();
        emit c->messageReceived(copy, false);
    });
}

void GstDataChannel::onLow(GstWebRTCDataChannel*, gpointer data)
{
    auto* d = static_cast<Data*>(data);
    d->gate->post([c = d->object] { emit c->bufferedAmountLow(); });
}

}  // namespace pv::gst
