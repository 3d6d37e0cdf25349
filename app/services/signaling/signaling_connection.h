#pragma once

// Qt first: moc cannot parse the C++20 standard headers the protocol headers pull in.
#include <QObject>
#include <qcoro/qcorotask.h>

#include "app/protocol/register_message.h"
#include "app/protocol/registered_message.h"
#include "app/services/signaling/signaling_link.h"

#include <string>
#include <vector>

namespace pv {

// The one signaling connection as the application controller drives it: registering, updating the
// registration, presence subscriptions and the end. SignalingClient is the real one. Main thread only.
class SignalingConnection : public SignalingLink {
    Q_OBJECT
public:
    using SignalingLink::SignalingLink;
    ~SignalingConnection() override = default;

    // Completes with the first "registered"; throws ErrorMessage when none comes.
    virtual QCoro::Task<RegisteredMessage> connect(RegisterMessage registration) = 0;
    virtual void updateRegistration(RegisterMessage registration) = 0;
    virtual void subscribePresence(const std::vector<std::string>& ids) = 0;
    // Closes without waiting; no signal afterwards.
    virtual void dispose() = 0;
};

}  // namespace pv
