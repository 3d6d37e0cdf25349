#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <string>
#include <vector>

namespace pv::test {

// A WebSocket server on 127.0.0.1 written by hand so that it can do what a real one never does: stop
// reading a connection (a peer that no longer takes data), so that the client's close frame stays
// queued behind what it sent and its close() keeps waiting until the test drops the connection. It
// accepts every handshake, sends `greeting` as one text frame and counts the bytes each connection
// sends afterwards.
class SilentCloseServer final : public QObject {
public:
    explicit SilentCloseServer(std::string greeting) : greeting_(std::move(greeting))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                const auto index = connections_.size();
                connections_.push_back({s, {}, false});
                bytesAfterHandshake.push_back(0);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, index] { onRead(index); });
            }
        });
    }

    QString url() const { return QStringLiteral("ws://127.0.0.1:%1/v1/ws").arg(server_.serverPort()); }
    int connections() const { return static_cast<int>(connections_.size()); }
    // Stops reading a connection: what the client sends then piles up on its side.
    void stall(std::size_t index)
    {
        QTcpSocket* s = connections_.at(index).socket;
        QObject::disconnect(s, &QTcpSocket::readyRead, this, nullptr);
        s->setReadBufferSize(1);
    }
    // Ends a connection without a close frame.
    void drop(std::size_t index)
    {
        if (connections_.at(index).socket) connections_[index].socket->abort();
    }

    std::vector<qint64> bytesAfterHandshake;  // per connection

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray request;
        bool open = false;
    };

    void onRead(std::size_t index)
    {
        Connection& c = connections_[index];
        const QByteArray data = c.socket->readAll();
        if (c.open) {
            bytesAfterHandshake[index] += data.size();
            return;
        }
        c.request += data;
        if (!c.request.contains("\r\n\r\n")) return;
        QByteArray key;
        for (const QByteArray& line : c.request.split('\n')) {
            if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(18).trimmed();
        }
        const QByteArray accept =
            QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
        c.socket->write(
            "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
            "Sec-WebSocket-Accept: " +
            accept + "\r\n\r\n");
        // One unmasked text frame (server frames carry no mask); the greeting is under 126 bytes.
        QByteArray frame;
        frame.append(char(0x81));
        frame.append(char(greeting_.size()));
        frame.append(greeting_.data(), qsizetype(greeting_.size()));
        c.socket->write(frame);
        c.open = true;
    }

    std::string greeting_;
    QTcpServer server_;
    std::vector<Connection> connections_;
};

}  // namespace pv::test
