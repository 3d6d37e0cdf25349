#pragma once

#include <QObject>

#include "app/services/webrtc/data_channel.h"
#include "app/services/webrtc/gst_support.h"

#include <gst/webrtc/webrtc.h>

#include <functional>
#include <memory>
#include <vector>

namespace pv::gst {

// A webrtcbin data channel. Created on any thread (webrtcbin announces the peer's channels on its own
// thread) and then lives on the main thread; every event is relayed there in order.
class GstDataChannel final : public DataChannel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GstDataChannel)
public:
    // Takes a reference on `channel` and listens to it. `onActivity` runs on the main thread for every
    // message received (the peer is alive).
    GstDataChannel(GstWebRTCDataChannel* channel, std::function<void()> onActivity);
    ~GstDataChannel() override;

    std::string label() const override;
    bool ordered() const override;
    DataChannelState state() const override { return state_; }
    std::uint64_t bufferedAmount() const override;
    void setBufferedAmountLowThreshold(std::uint64_t bytes) override;
    void send(const QByteArray& data) override;
    void close() override;

    // The peer connection closed: report "closed" without waiting for webrtcbin.
    void markClosed();

private:
    using Data = HandlerData<GstDataChannel>;
    static void onOpen(GstWebRTCDataChannel*, gpointer data);
    static void onClose(GstWebRTCDataChannel*, gpointer data);
    static void onError(GstWebRTCDataChannel*, GError* error, gpointer data);
    static void onData(GstWebRTCDataChannel*, GBytes* bytes, gpointer data);
    static void onString(GstWebRTCDataChannel*, gchar* text, gpointer data);
    static void onLow(GstWebRTCDataChannel*, gpointer data);
    void setState(DataChannelState state);

    GstWebRTCDataChannel* channel_;
    std::shared_ptr<Gate> gate_;
    std::vector<gulong> handlers_;
    std::function<void()> onActivity_;
    DataChannelState state_ = DataChannelState::connecting;
};

}  // namespace pv::gst
