/*
 * Keeps the WebSocket to the signaling service alive. open makes a fresh socket for each attempt,
 * onConnected sends the stored registration, onFrame settles the attempt on a registered message
 * or on an error without req, and onClosed settles it as closed and schedules a reconnect unless
 * close or dispose ran. connect awaits the attempt's Completion under a timeout. generation_ lets
 * a close that waited on its socket see that a newer open took over, and detachSocket disconnects
 * each dropped socket so its late signals cannot reach this object.
 */
#include "app/services/signaling/signaling_client.h"

#include "app/engine/debug_log.h"
#include "app/engine/with_timeout.h"
#include "app/protocol/error_message.h"
#include "app/protocol/ping_message.h"
#include "app/protocol/presence_sub_message.h"
#include "app/services/config/app_config.h"
#include "app/util/format_error.h"
#include "app/util/secure_random.h"

#include <qcoro/qcorosignal.h>

#include <QTimer>

namespace pv {
namespace {

ErrorMessage closedError()
{
    return ErrorMessage("closed", "connection closed");
}

// Rethrows to read the message: a std::exception gives its what(), and anything else gives a fixed
// text.
std::string describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace

SignalingClient::SignalingClient(QUrl url, Clock& clock, QSslConfiguration tls, QObject* parent)
    : SignalingConnection(parent), url_(std::move(url)), clock_(clock), tls_(std::move(tls)), jitter_([] {
          return static_cast<int>(secure_random::uniform(1000));
      })
{
}

SignalingClient::~SignalingClient()
{
    disposed_ = true;
    detachSocket();
}

QCoro::Task<RegisteredMessage> SignalingClient::connect(RegisterMessage registration)
{
    registration_ = std::move(registration);
    // A user connect clears an earlier close and marks the attempt as the first one, so its
    // failure is not logged as a failed reconnect.
    closedByUser_ = false;
    attemptIsReconnect_ = false;
    open();

    auto wait = [](Completion<Attempt> attempt) -> QCoro::Task<Attempt> { co_return co_await attempt; };
    std::optional<Attempt> outcome = co_await withTimeout(clock_, registrationWait, wait(attempt_));
    if (!outcome) throw ErrorMessage("timeout", "signaling timeout");
    if (outcome->error) std::rethrow_exception(outcome->error);
    co_return std::move(*outcome->registered);
}

void SignalingClient::open()
{
    // Bumping generation_ makes a close still waiting on an old socket leave this new one alone.
    ++generation_;
    reconnectTimer_.reset();
    setStatus(SignalingStatus::connecting);
    attempt_ = Completion<Attempt>();
    detachSocket();

    if (const auto reason = insecureUrlReason(url_)) {
        // Delivered like any connection failure, on a later turn of the loop.
        const std::string text = "refused URL: " + reason->toStdString();
        // Queued with zero delay, so the refusal goes through onClosed, with its status change,
        // settled attempt and reconnect, only after open() has returned.
        QTimer::singleShot(0, this, [this, text] { onClosed(text); });
        return;
    }

    auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    socket->setSslConfiguration(tls_);
    socket_ = socket;
    socketOpened_ = false;
    QObject::connect(socket, &QWebSocket::connected, this, &SignalingClient::onConnected);
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &SignalingClient::onFrame);
    // Qt 6.4 names the error signal error(); a TLS failure arrives here too (errors are never ignored).
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                     &SignalingClient::onSocketError);
    QObject::connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        // Only the current socket's disconnect counts; a replaced socket cannot close the new
        // connection.
        if (socket == socket_) onClosed(std::nullopt);
    });
    socket->open(url_);
}

void SignalingClient::onConnected()
{
    socketOpened_ = true;
    // The registration goes out as soon as the socket opens; the status stays connecting until the
    // service answers.
    if (registration_) send(*registration_);
}

void SignalingClient::onSocketError(QAbstractSocket::SocketError)
{
    if (!socket_) return;
    const std::string error = socket_->errorString().toStdString();
    debugLog("signaling error: " + error);
    onClosed(error);
}

void SignalingClient::onFrame(const QString& text)
{
    std::shared_ptr<const SignalingMessage> message;
    try {
        message = SignalingMessage::decode(text.toStdString());
    } catch (const std::exception& e) {
        debugLog(std::string("signaling decode error: ") + e.what());
        return;
    }

    if (const auto* registered = message->as<RegisteredMessage>()) {
        lastRegistered_ = *registered;
        if (!registered->deviceToken.empty() && registration_)
            registration_ = registration_->copyWith(registered->deviceToken);
        // A successful registration resets the back-off to 1 s.
        backoffSeconds_ = 1;
        setStatus(SignalingStatus::connected);
        pingTimer_ = clock_.periodic(pingInterval, this, [this] { send(PingMessage()); });
        settleAttempt(Attempt{*registered, nullptr});
    } else if (const auto* error = message->as<ErrorMessage>(); error && !error->req) {
        settleAttempt(Attempt{std::nullopt, std::make_exception_ptr(*error)});
    }
    if (!disposed_) emit messageReceived(std::move(message));
}

void SignalingClient::onClosed(std::optional<std::string> error)
{
    // Close code and reason are read only from a socket that had opened; otherwise they are logged
    // as null.
    const bool opened = socket_ && socketOpened_;
    const std::string code = opened ? std::to_string(static_cast<int>(socket_->closeCode())) : "null";
    const std::string reason =
        opened && !socket_->closeReason().isEmpty() ? socket_->closeReason().toStdString() : "null";
    debugLog("signaling closed: url=" + url_.toString().toStdString() + " code=" + code + " reason=" + reason +
             " error=" + error.value_or("null"));

    pingTimer_.reset();
    detachSocket();
    setStatus(SignalingStatus::disconnected);
    settleAttempt(Attempt{std::nullopt, error ? std::make_exception_ptr(ErrorMessage("closed", *error))
                                              : std::make_exception_ptr(closedError())});
    // Reconnects only once a registration is stored and neither close() nor dispose() has run.
    if (!closedByUser_ && registration_ && !disposed_) scheduleReconnect();
}

void SignalingClient::settleAttempt(Attempt outcome)
{
    const bool failed = outcome.error != nullptr;
    const std::exception_ptr error = outcome.error;
    if (attempt_.complete(std::move(outcome)) && failed && attemptIsReconnect_)
        debugLog("reconnect failed: " + describe(error));
}

void SignalingClient::scheduleReconnect()
{
    reconnectTimer_.reset();
    // For example, a back-off of 4 and a jitter of 250 give a 4.25 s delay.
    const auto delay = std::chrono::milliseconds(backoffSeconds_ * 1000 + jitter_());
    reconnectTimer_ = clock_.singleShot(delay, this, [this] {
        // The back-off doubles when the timer fires and is capped at 30, giving delays of 1, 2, 4,
        // 8, 16, 30, 30 … seconds.
        backoffSeconds_ = std::min(2 * backoffSeconds_, maxBackoffSeconds);
        attemptIsReconnect_ = true;
        open();
    });
}

void SignalingClient::send(const SignalingMessage& message)
{
    if (!socket_ || !socketOpened_) {
        debugLog("signaling send while disconnected: " + std::string(message.type()));
        return;
    }
    socket_->sendTextMessage(QString::fromStdString(message.encode()));
}

void SignalingClient::updateRegistration(RegisterMessage registration)
{
    if (!registration.deviceToken && registration_) registration.deviceToken = registration_->deviceToken;
    registration_ = std::move(registration);
    // Before the status is connected, the registration is only stored; the next onConnected sends
    // it.
    if (status_ == SignalingStatus::connected) send(*registration_);
}

void SignalingClient::subscribePresence(const std::vector<std::string>& ids)
{
    if (ids.empty()) return;
    PresenceSubMessage sub;
    sub.ids = ids;
    send(sub);
}

QCoro::Task<> SignalingClient::close()
{
    QPointer<SignalingClient> self(this);
    const std::uint64_t generation = ++generation_;
    closedByUser_ = true;
    reconnectTimer_.reset();
    pingTimer_.reset();
    QPointer<QWebSocket> socket = socket_;
    socket_ = nullptr;
    socketOpened_ = false;
    if (socket) {
        // Disconnecting first keeps this socket's disconnected and error signals from reaching
        // onClosed.
        socket->disconnect(this);
        if (socket->state() != QAbstractSocket::UnconnectedState) {
            socket->close();
            // close() may already have finished; otherwise wait, bounded: a peer that never answers
            // the close frame must not hold us.
            if (socket && socket->state() != QAbstractSocket::UnconnectedState)
                co_await qCoro(socket.data(), &QWebSocket::disconnected, std::chrono::seconds(3));
        }
        // The QPointer is rechecked because the socket may have been destroyed during the wait.
        if (socket) socket->deleteLater();
    }
    // A connect() made while this waited owns the connection now: its socket and status stay.
    if (!self || generation != generation_) co_return;
    setStatus(SignalingStatus::disconnected);
}

void SignalingClient::dispose()
{
    ++generation_;
    disposed_ = true;
    closedByUser_ = true;
    reconnectTimer_.reset();
    pingTimer_.reset();
    if (socket_) {
        socket_->disconnect(this);
        socket_->close();
        socket_->deleteLater();
        socket_ = nullptr;
    }
    socketOpened_ = false;
    // Set directly rather than through setStatus, so no statusChanged is emitted.
    status_ = SignalingStatus::disconnected;
}

void SignalingClient::detachSocket()
{
    if (!socket_) return;
    QWebSocket* socket = socket_;
    socket_ = nullptr;
    socket->disconnect(this);
    // abort drops the connection at once, without the close handshake that close() performs.
    socket->abort();
    socket->deleteLater();
    socketOpened_ = false;
}

void SignalingClient::setStatus(SignalingStatus status)
{
    // Setting the same status again emits nothing.
    if (status_ == status) return;
    status_ = status;
    if (!disposed_) emit statusChanged(status);
}

}  // namespace pv
