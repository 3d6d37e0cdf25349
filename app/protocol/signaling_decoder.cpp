// The two decoders of SignalingMessage: one per direction of the protocol.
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
#include "app/protocol/signaling_message.h"
#include "app/protocol/unknown_message.h"
#include "app/util/json_reader.h"

#include <span>

namespace pv {
namespace {

using Reader = std::unique_ptr<SignalingMessage> (*)(const Json&);

// Pairs a wire tag with the function that builds that message class from the decoded object.
struct Entry {
    std::string_view tag;
    Reader read;
};

// Adapts a class's static fromJson to the common Reader signature and moves the result onto the
// heap.
template <class T>
std::unique_ptr<SignalingMessage> read(const Json& object)
{
    return std::make_unique<T>(T::fromJson(object));
}

template <class T>
constexpr Entry entry()
{
    return Entry{T::kType, &read<T>};
}

// Tags decoded from frames the service sends. Four classes (answer, sdp, ice, bye) also appear in
// kFromApp, so both directions read them.
constexpr Entry kFromService[] = {
    entry<RegisteredMessage>(), entry<PongMessage>(),   entry<PresenceMessage>(),
    entry<IncomingMessage>(),   entry<AnswerMessage>(), entry<SdpMessage>(),
    entry<IceMessage>(),        entry<ByeMessage>(),    entry<ErrorMessage>(),
};

constexpr Entry kFromApp[] = {
    entry<RegisterMessage>(), entry<PingMessage>(), entry<PresenceSubMessage>(), entry<ConnectMessage>(),
    entry<AnswerMessage>(),   entry<SdpMessage>(),  entry<IceMessage>(),         entry<ByeMessage>(),
};

// Searches the table linearly for "t", and the first match decodes the object. A missing tag reads
// as "", which matches no entry. A tag known only to the other direction, such as "register" in
// decode, also becomes an UnknownMessage that holds the whole object.
std::unique_ptr<SignalingMessage> dispatch(std::string_view text, std::span<const Entry> table)
{
    const Json object = parseJsonObject(text);
    const std::string tag = JsonReader(object).string("t");
    for (const Entry& e : table)
        if (e.tag == tag) return e.read(object);
    return std::make_unique<UnknownMessage>(UnknownMessage::fromJson(object));
}

}  // namespace

std::unique_ptr<SignalingMessage> SignalingMessage::decode(std::string_view text)
{
    return dispatch(text, kFromService);
}

std::unique_ptr<SignalingMessage> SignalingMessage::decodeClientMessage(std::string_view text)
{
    return dispatch(text, kFromApp);
}

}  // namespace pv
