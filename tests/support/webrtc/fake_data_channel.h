#pragma once

#include "app/services/webrtc/data_channel.h"

#include <optional>
#include <utility>
#include <vector>

namespace pv {

// A data channel for unit tests: records what is sent; tests open it, deliver messages and set the
// buffered amount. send() keeps the real contract (open channel, 64 KiB limit).
class FakeDataChannel final : public DataChannel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeDataChannel)
public:
    FakeDataChannel(std::string label, bool ordered) : label_(std::move(label)), ordered_(ordered) {}

    std::string label() const override { return label_; }
    bool ordered() const override { return ordered_; }
    DataChannelState state() const override { return state_; }
    std::uint64_t bufferedAmount() const override { return buffered_; }
    void setBufferedAmountLowThreshold(std::uint64_t bytes) override { threshold_ = bytes; }
    void send(const QByteArray& data) override;
    void close() override;

    std::vector<QByteArray> sent;
    // Makes the next send() throw this text.
    std::optional<std::string> sendError;

    void setStateForTests(DataChannelState state);
    void receiveForTests(const QByteArray& data, bool binary = true) { emit messageReceived(data, binary); }
    // Sets the buffered amount; falling to the threshold or below emits bufferedAmountLow().
    void setBufferedAmountForTests(std::uint64_t amount);
    std::uint64_t thresholdForTests() const { return threshold_; }

private:
    std::string label_;
    bool ordered_;
    DataChannelState state_ = DataChannelState::connecting;
    std::uint64_t buffered_ = 0;
    std::uint64_t threshold_ = 0;
};

}  // namespace pv
