/*
 * Starts a turnserver process on a free loopback UDP port for one test, with a random shared
 * secret. Before the constructor returns, it waits for the relay to answer a STUN request.
 * iceServer builds credentials from that secret by the REST shared-secret scheme: the username is
 * an expiry time, and the password is an HMAC-SHA1 of it. port_ stays 0 on any failure, and the
 * destructor stops only the process it started.
 */
#include "tests/app/services/webrtc/coturn.h"

#include "app/util/base64.h"
#include "app/util/secure_random.h"

#include <QDateTime>
#include <QMessageAuthenticationCode>
#include <QUdpSocket>

#include "tests/support/wait_until.h"

namespace pv::test {

namespace {

// Whether a STUN binding request to the port gets an answer.
bool answersStun(int port)
{
    QUdpSocket socket;
    QByteArray request("\x00\x01\x00\x00\x21\x12\xa4\x42", 8);
    request.append(QByteArray(12, '\x07'));  // transaction id
    socket.writeDatagram(request, QHostAddress::LocalHost, static_cast<quint16>(port));
    // Any datagram back within 200 ms counts as an answer; its content is not read.
    return socket.waitForReadyRead(200) && socket.hasPendingDatagrams();
}

int freeUdpPort()
{
    QUdpSocket socket;
    // Binding port 0 lets the system pick a port. A failed bind gives 0, which the constructor
    // treats as no port.
    if (!socket.bind(QHostAddress::LocalHost, 0)) return 0;
    return socket.localPort();
}

}  // namespace

// 18 random bytes encode to 24 base64 characters, with no padding.
Coturn::Coturn() : secret_(base64::encode(secure_random::bytes(18)))
{
    const int port = freeUdpPort();
    // An early return leaves port_ at 0, so started() reports false.
    if (port == 0 || !dir_.isValid()) return;
    const QString log = dir_.filePath("turn.log");
    process_.setProgram("turnserver");
    process_.setArguments({"-n", "--listening-ip=127.0.0.1", "--relay-ip=127.0.0.1",
                           "--listening-port=" + QString::number(port), "--min-port=49160", "--max-port=49200",
                           "--use-auth-secret", "--static-auth-secret=" + QString::fromStdString(secret_),
                           "--realm=peraview.test", "--allow-loopback-peers", "--no-tls", "--no-dtls", "--no-tcp",
                           "--no-cli", "--no-stdout-log", "--simple-log", "--log-file=" + log,
                           "--userdb=" + dir_.filePath("turndb"), "--pidfile=" + dir_.filePath("turn.pid")});
    process_.start();
    if (!process_.waitForStarted(5000)) return;
    // The relay may take time to bind, so STUN is retried until it answers or 10 s pass.
    const bool listening = waitUntil([&] { return answersStun(port); }, 10'000);
    if (listening) port_ = port;
}

Coturn::~Coturn()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();  // SIGTERM to this PID only
        // If the process does not exit within 5 s of SIGTERM, it is killed.
        if (!process_.waitForFinished(5000)) process_.kill();
    }
}

Json Coturn::iceServer(bool validCredentials) const
{
    // The username holds an expiry one hour from now, which the relay compares with its clock.
    const QByteArray user = QByteArray::number(QDateTime::currentSecsSinceEpoch() + 3600) + ":peraview-test";
    // With a wrong key the HMAC does not match, so the relay refuses these credentials.
    const QByteArray key = validCredentials ? QByteArray::fromStdString(secret_) : QByteArray("not-the-secret");
    const QByteArray password = QMessageAuthenticationCode::hash(user, key, QCryptographicHash::Sha1).toBase64();
    return {{"urls", Json::array({url()})}, {"username", user.toStdString()}, {"credential", password.toStdString()}};
}

}  // namespace pv::test
