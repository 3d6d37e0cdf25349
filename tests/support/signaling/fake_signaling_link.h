#pragma once

#include "app/protocol/error_message.h"
#include "app/services/signaling/signaling_connection.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pv {

// The signaling connection for unit tests: records what is sent (as wire text), lets the test set the
// status and the last registration, and delivers messages as the service would. connect() answers
// `registerAnswer` (or throws `connectError`, or "closed" when neither is set).
class FakeSignalingLink final : public SignalingConnection {
public:
    QCoro::Task<RegisteredMessage> connect(RegisterMessage registration) override
    {
        registrations.push_back(registration);
        if (connectError) throw *connectError;
        if (!registerAnswer) throw ErrorMessage("closed", "no service");
        registered = *registerAnswer;
        co_return *registerAnswer;
    }
    void updateRegistration(RegisterMessage registration) override { updates.push_back(std::move(registration)); }
    void subscribePresence(const std::vector<std::string>& ids) override
    {
        if (!ids.empty()) presenceSubscriptions.push_back(ids);
    }
    void dispose() override { disposed = true; }

    void send(const SignalingMessage& message) override { sent.push_back(message.encode()); }
    SignalingStatus status() const override { return status_; }
    const std::optional<RegisteredMessage>& lastRegistered() const override { return registered; }

    void setStatus(SignalingStatus value)
    {
        status_ = value;
        emit statusChanged(value);
    }
    template <class T>
    void deliver(T message)
    {
        emit messageReceived(std::make_shared<const T>(std::move(message)));
    }

    // The sent messages of one type, decoded again.
    template <class T>
    std::vector<T> sentOf() const
    {
        std::vector<T> out;
        for (const std::string& text : sent) {
            const auto decoded = SignalingMessage::decodeClientMessage(text);
            if (const T* m = decoded->as<T>()) out.push_back(*m);
        }
        return out;
    }
    // The type tags of everything sent, in order.
    std::vector<std::string> sentTypes() const
    {
        std::vector<std::string> out;
        for (const std::string& text : sent) out.emplace_back(SignalingMessage::decodeClientMessage(text)->type());
        return out;
    }

    std::vector<std::string> sent;
    std::optional<RegisteredMessage> registered;
    std::optional<RegisteredMessage> registerAnswer;
    std::optional<ErrorMessage> connectError;
    std::vector<RegisterMessage> registrations;  // every connect()
    std::vector<RegisterMessage> updates;        // every updateRegistration()
    std::vector<std::vector<std::string>> presenceSubscriptions;
    bool disposed = false;

private:
    SignalingStatus status_ = SignalingStatus::connected;
};

}  // namespace pv
