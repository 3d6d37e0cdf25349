#pragma once

// Qt first: moc cannot parse the C++20 standard headers the protocol headers pull in.
#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <QWebSocket>

#include "app/engine/clock.h"
#include "app/engine/completion.h"
#include "app/protocol/register_message.h"
#include "app/protocol/registered_message.h"
#include "app/protocol/signaling_message.h"
#include "app/services/signaling/signaling_connection.h"
#include "app/services/signaling/signaling_status.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pv {

// The application's one WebSocket connection to the signaling service. Registers the device on
// every (re)connection, pings every 20 s, reconnects after any loss with back-off 1, 2, 4 … 30 s
// (plus up to 999 ms of jitter) and publishes its status and every decoded message.
//
// Main thread only. Timers go through the given Clock; the Clock must outlive the client.
class SignalingClient final : public SignalingConnection {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SignalingClient)

public:
    static constexpr std::chrono::seconds registrationWait{15};
    static constexpr std::chrono::seconds pingInterval{20};
    static constexpr int maxBackoffSeconds = 30;

    // url: the service's WebSocket URL (wss, or ws towards a loopback host only — anything else is
    // refused at connect). tls: trusted roots; the peer is always verified.
    SignalingClient(QUrl url, Clock& clock, QSslConfiguration tls = QSslConfiguration::defaultConfiguration(),
                    QObject* parent = nullptr);
    ~SignalingClient() override;

    // Stores the registration and opens. Completes with the first "registered" of this connection;
    // throws ErrorMessage: the service's error without "req", "closed" when the connection ends
    // first, "timeout" after 15 s (the attempt itself goes on: a later "registered" still counts).
    QCoro::Task<RegisteredMessage> connect(RegisterMessage registration) override;

    // Writes one frame when a socket is open (registered or not); otherwise logs and drops it.
    void send(const SignalingMessage& message) override;
    // Keeps the stored token when the new registration has none; sends it at once when connected.
    void updateRegistration(RegisterMessage registration) override;
    // One "presence_sub"; an empty list sends nothing.
    void subscribePresence(const std::vector<std::string>& ids) override;

    // No reconnect follows until the next connect(). A connect() made before the close finished wins:
    // the close then leaves the new connection and the status alone.
    QCoro::Task<> close();
    // close() without waiting; no signal is emitted afterwards.
    void dispose() override;

    SignalingStatus status() const override { return status_; }
    const std::optional<RegisteredMessage>& lastRegistered() const override { return lastRegistered_; }
    const QUrl& url() const { return url_; }

    // Replaces the 0–999 ms reconnect jitter (tests make it deterministic).
    void setJitterForTests(std::function<int()> jitterMs) { jitter_ = std::move(jitterMs); }
    int backoffSecondsForTests() const { return backoffSeconds_; }

private:
    // The result of one connection attempt: the registration, or the error that ended it.
    struct Attempt {
        std::optional<RegisteredMessage> registered;
        std::exception_ptr error;
    };

    void open();
    void onConnected();
    void onFrame(const QString& text);
    void onSocketError(QAbstractSocket::SocketError error);
    void onClosed(std::optional<std::string> error);
    void scheduleReconnect();
    void detachSocket();
    void setStatus(SignalingStatus status);
    void settleAttempt(Attempt outcome);

    QUrl url_;
    Clock& clock_;
    QSslConfiguration tls_;
    QPointer<QWebSocket> socket_;
    bool socketOpened_ = false;
    SignalingStatus status_ = SignalingStatus::disconnected;
    std::optional<RegisterMessage> registration_;
    std::optional<RegisteredMessage> lastRegistered_;
    bool closedByUser_ = false;
    bool disposed_ = false;
    int backoffSeconds_ = 1;
    std::uint64_t generation_ = 0;  // bumped by open, close and dispose: a late close step sees it
    bool attemptIsReconnect_ = false;
    Completion<Attempt> attempt_;
    std::unique_ptr<Timer> pingTimer_;
    std::unique_ptr<Timer> reconnectTimer_;
    std::function<int()> jitter_;
};

}  // namespace pv
