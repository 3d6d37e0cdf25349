#pragma once

// Qt first: moc cannot parse the C++20 standard headers the protocol headers pull in.
#include <QObject>

#include "app/protocol/registered_message.h"
#include "app/protocol/signaling_message.h"
#include "app/services/signaling/signaling_status.h"

#include <memory>
#include <optional>

namespace pv {

// What a session engine needs of the signaling connection: sending, the status, the last
// registration (its ICE servers) and the stream of received messages. SignalingClient is the real
// one; tests give a fake. Main thread only.
class SignalingLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SignalingLink() override = default;

    // Writes the message when a socket is open; otherwise drops it (never throws, never queues).
    virtual void send(const SignalingMessage& message) = 0;
    virtual SignalingStatus status() const = 0;
    // The latest "registered" of the service, none before the first.
    virtual const std::optional<RegisteredMessage>& lastRegistered() const = 0;

signals:
    void statusChanged(pv::SignalingStatus status);
    // Every decoded frame, "registered" and "error" included. Shared: listeners may keep it.
    void messageReceived(std::shared_ptr<const pv::SignalingMessage> message);
};

}  // namespace pv
