/*
 * Behaviour of the fake data channel: send() checks the state, the size and a one-shot scripted
 * error before recording the data, and changes to state or buffered amount emit signals only on a
 * real change.
 */
#include "tests/support/webrtc/fake_data_channel.h"

namespace pv {

void FakeDataChannel::send(const QByteArray& data)
{
    if (state_ != DataChannelState::open) throw RtcError("data channel " + label_ + " is not open");
    if (data.size() > maxMessageSize) throw RtcError("message larger than the limit");
    // The error is consumed, so only the next send fails.
    if (sendError) throw RtcError(*std::exchange(sendError, std::nullopt));
    sent.push_back(data);
}

void FakeDataChannel::close()
{
    setStateForTests(DataChannelState::closed);
}

void FakeDataChannel::setStateForTests(DataChannelState state)
{
    if (state == state_) return;
    state_ = state;
    emit stateChanged(state);
}

void FakeDataChannel::setBufferedAmountForTests(std::uint64_t amount)
{
    // Emits only when the amount crosses from above the threshold to at or below it. With
    // threshold 100, going 150 then 80 emits once; going 80 then 50 emits nothing.
    const bool wasAbove = buffered_ > threshold_;
    buffered_ = amount;
    if (wasAbove && buffered_ <= threshold_) emit bufferedAmountLow();
}

}  // namespace pv
