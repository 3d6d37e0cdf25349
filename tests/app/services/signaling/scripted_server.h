/*
 * Stands in for the signaling service: a non-TLS WebSocket server on a loopback port chosen by the
 * system. It appends every received text frame to `received` and sends the test's text over the
 * most recently accepted socket. Each accepted connection increments `connections`. When
 * `closeOnAccept` is set, each accepted connection is closed at once with the going-away code, so
 * every connection attempt fails.
 */
#pragma once

#include <QObject>
#include <QPointer>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <string>
#include <vector>

namespace pv::test {

// A plain WebSocket server on 127.0.0.1 that records what it receives and sends what the test says.
class ScriptedServer final : public QObject {
public:
    ScriptedServer() : server_(QStringLiteral("scripted"), QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system pick a free port, so parallel runs never collide; url() reads it
        // back from port_.
        server_.listen(QHostAddress::LocalHost, 0);
        port_ = server_.serverPort();
        QObject::connect(&server_, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket* s = server_.nextPendingConnection()) {
                ++connections;
                // Only the newest socket is kept; while the QPointer is null, sendText and
                // closeCurrent do nothing.
                current_ = s;
                QObject::connect(s, &QWebSocket::textMessageReceived, this,
                                 [this](const QString& t) { received.push_back(t.toStdString()); });
                if (closeOnAccept) s->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("go away"));
            }
        });
    }

    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/v1/ws").arg(port_); }
    void sendText(const std::string& text)
    {
        if (current_) current_->sendTextMessage(QString::fromStdString(text));
    }
    void closeCurrent()
    {
        if (current_) current_->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("bye"));
    }
    void stop() { server_.close(); }

    int connections = 0;
    bool closeOnAccept = false;
    std::vector<std::string> received;

private:
    QWebSocketServer server_;
    quint16 port_ = 0;
    QPointer<QWebSocket> current_;
};

}  // namespace pv::test
