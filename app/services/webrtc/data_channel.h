#pragma once

#include <QByteArray>
#include <QObject>

#include "app/services/webrtc/rtc_types.h"

#include <cstdint>
#include <string>

namespace pv {

// One data channel of a peer connection. Main thread only: every signal is emitted there, in the
// order the events happened.
class DataChannel : public QObject {
    Q_OBJECT
public:
    // The largest message the channel can carry; larger ones are refused, never cut.
    static constexpr std::int64_t maxMessageSize = 65'536;

    using QObject::QObject;
    ~DataChannel() override = default;

    virtual std::string label() const = 0;
    virtual bool ordered() const = 0;
    virtual DataChannelState state() const = 0;
    // Bytes queued for sending and not yet handed to the network.
    virtual std::uint64_t bufferedAmount() const = 0;
    virtual void setBufferedAmountLowThreshold(std::uint64_t bytes) = 0;

    // Queues one binary message. Throws RtcError when the channel is not open or the message is
    // larger than maxMessageSize.
    virtual void send(const QByteArray& data) = 0;
    // Idempotent; stateChanged(closed) follows.
    virtual void close() = 0;

signals:
    // `binary` is false for a message the peer sent as text.
    void messageReceived(const QByteArray& data, bool binary);
    void stateChanged(pv::DataChannelState state);
    // The buffered amount fell to or below the threshold.
    void bufferedAmountLow();
};

}  // namespace pv
