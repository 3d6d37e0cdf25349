#include "app/services/webrtc/gst_data_channel.h"

#include "app/engine/debug_log.h"

#include <QCoreApplication>
#include <QThread>

namespace pv::gst {

GstDataChannel::GstDataChannel(GstWebRTCDataChannel* channel, std::function<void()> onActivity)
    : channel_(GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel))),
      gate_(std::make_shared<Gate>(this)),
      onActivity_(std::move(onActivity))
{
    if (thread() != QCoreApplication::instance()->thread()) moveToThread(QCoreApplication::instance()->thread());
    g_signal_connect(channel_, "on-open", G_CALLBACK(&GstDataChannel::onOpen), this);
    g_signal_connect(channel_, "on-close", G_CALLBACK(&GstDataChannel::onClose), this);
    g_signal_connect(channel_, "on-error", G_CALLBACK(&GstDataChannel::onError), this);
    g_signal_connect(channel_, "on-message-data", G_CALLBACK(&GstDataChannel::onData), this);
    g_signal_connect(channel_, "on-message-string", G_CALLBACK(&GstDataChannel::onString), this);
    g_signal_connect(channel_, "on-buffered-amount-low", G_CALLBACK(&GstDataChannel::onLow), this);
    // A channel announced by the peer is usually open already.
    GstWebRTCDataChannelState s = GST_WEBRTC_DATA_CHANNEL_STATE_CONNECTING;
    g_object_get(channel_, "ready-state", &s, nullptr);
    if (s == GST_WEBRTC_DATA_CHANNEL_STATE_OPEN) state_ = DataChannelState::open;
}

GstDataChannel::~GstDataChannel()
{
    gate_->close();
    g_signal_handlers_disconnect_by_data(channel_, this);
    g_object_unref(channel_);
}

std::string GstDataChannel::label() const
{
    gchar* label = nullptr;
    g_object_get(channel_, "label", &label, nullptr);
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
    if (state_ != DataChannelState::open) throw RtcError("data channel " + label() + " is not open");
    if (data.size() > maxMessageSize)
        throw RtcError("message of " + std::to_string(data.size()) + " bytes is larger than the " +
                       std::to_string(maxMessageSize) + "-byte limit");
    GBytes* bytes = g_bytes_new(data.constData(), static_cast<gsize>(data.size()));
    GError* error = nullptr;
    const gboolean ok = gst_webrtc_data_channel_send_data_full(channel_, bytes, &error);
    g_bytes_unref(bytes);
    if (!ok || error) throw RtcError("data channel send: " + takeError(error));
}

void GstDataChannel::close()
{
    if (state_ == DataChannelState::closed || state_ == DataChannelState::closing) return;
    setState(DataChannelState::closing);
    gst_webrtc_data_channel_close(channel_);
}

void GstDataChannel::markClosed()
{
    setState(DataChannelState::closed);
}

void GstDataChannel::setState(DataChannelState state)
{
    if (state == state_ || state_ == DataChannelState::closed) return;
    state_ = state;
    emit stateChanged(state);
}

void GstDataChannel::onOpen(GstWebRTCDataChannel*, gpointer self)
{
    auto* c = static_cast<GstDataChannel*>(self);
    c->gate_->post([c] { c->setState(DataChannelState::open); });
}

void GstDataChannel::onClose(GstWebRTCDataChannel*, gpointer self)
{
    auto* c = static_cast<GstDataChannel*>(self);
    c->gate_->post([c] { c->setState(DataChannelState::closed); });
}

void GstDataChannel::onError(GstWebRTCDataChannel*, GError* error, gpointer self)
{
    auto* c = static_cast<GstDataChannel*>(self);
    const std::string text = error && error->message ? error->message : "unknown error";
    c->gate_->post([c, text] { debugLog("webrtc: data channel " + c->label() + " failed: " + text); });
}

void GstDataChannel::onData(GstWebRTCDataChannel*, GBytes* data, gpointer self)
{
    auto* c = static_cast<GstDataChannel*>(self);
    gsize size = 0;
    const auto* bytes = static_cast<const char*>(data ? g_bytes_get_data(data, &size) : nullptr);
    QByteArray copy(bytes, static_cast<qsizetype>(size));
    c->gate_->post([c, copy] {
        if (c->onActivity_) c->onActivity_();
        emit c->messageReceived(copy, true);
    });
}

void GstDataChannel::onString(GstWebRTCDataChannel*, gchar* text, gpointer self)
{
    auto* c = static_cast<GstDataChannel*>(self);
    QByteArray copy(text ? text : "");
    c->gate_->post([c, copy] {
        if (c->onActivity_) c->onActivity_();
        emit c->messageReceived(copy, false);
    });
}

void GstDataChannel::onLow(GstWebRTCDataChannel*, gpointer self)
{
    auto* c = static_cast<GstDataChannel*>(self);
    c->gate_->post([c] { emit c->bufferedAmountLow(); });
}

}  // namespace pv::gst
