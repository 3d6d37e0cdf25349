#include "host/program/single_instance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>

#include <unistd.h>

#include "app/engine/debug_log.h"

namespace pv {

SingleInstance::SingleInstance(QString name, QStringList arguments, QObject* parent)
    : AppLinks(parent), name_(std::move(name)), arguments_(std::move(arguments))
{
    // Only this user may hand links to the running program.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.setMaxPendingConnections(8);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

SingleInstance::~SingleInstance() { server_.close(); }

QString SingleInstance::serverName(const QString& profile)
{
    QString name = QStringLiteral("peraview");
    if (!profile.isEmpty()) name += QLatin1Char('-') + profile;
    name += QLatin1Char('-') + QString::number(::getuid());
    // The user's runtime folder is private to the user and short; without one the temporary folder.
    // A socket's path holds at most 107 bytes, so a longer one falls back to /tmp (the socket itself
    // is open to this user only).
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir()) folder = QDir::tempPath();
    QString path = QDir(folder).filePath(name);
    if (QFile::encodeName(path).size() > 107) path = QDir(QStringLiteral("/tmp")).filePath(name);
    return path;
}

bool SingleInstance::listen()
{
    // The lock says who runs; the socket only carries the messages. A lock left by a crashed
    // instance is taken over (QLockFile checks that its process still exists).
    lock_ = std::make_unique<QLockFile>(name_ + QStringLiteral(".lock"));
    lock_->setStaleLockTime(0);
    if (!lock_->tryLock(0)) {
        if (lock_->error() == QLockFile::LockFailedError) return false;
        debugLog("single instance: cannot take the lock");
    }
    // A socket file left behind has no listener any more: replace it.
    QLocalServer::removeServer(name_);
    if (!server_.listen(name_)) debugLog("single instance: " + server_.errorString().toStdString());
    return true;
}

bool SingleInstance::forward(const QString& name, const QStringList& arguments, std::chrono::milliseconds timeout)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(static_cast<int>(timeout.count()))) return false;
    QJsonObject message;
    message.insert(QStringLiteral("args"), QJsonArray::fromStringList(arguments));
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    if (!socket.waitForBytesWritten(static_cast<int>(timeout.count()))) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(static_cast<int>(timeout.count()))) return false;
    }
    return socket.readLine().trimmed() == "ok";
}

QStringList SingleInstance::links(const QStringList& arguments)
{
    QStringList out;
    for (const QString& a : arguments)
        if (!a.startsWith(QLatin1Char('-')) && a.contains(QLatin1Char(':'))) out << a;
    return out;
}

std::optional<QString> SingleInstance::initialLink() const
{
    const QStringList found = links(arguments_);
    if (found.isEmpty()) return std::nullopt;
    return found.first();
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<SingleInstance> self(this);
        connect(socket, &QLocalSocket::readyRead, this, [self, socket] {
            if (socket->bytesAvailable() > static_cast<qint64>(maxMessageBytes)) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine()) return;
            const QJsonDocument doc = QJsonDocument::fromJson(socket->readLine());
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            if (!self || !doc.isObject()) return;
            QStringList args;
            for (const auto& v : doc.object().value(QStringLiteral("args")).toArray())
                if (v.isString()) args << v.toString();
            // A second start in the background (at log-in) changes nothing.
            if (!args.contains(QStringLiteral("--background"))) emit self->activationRequested();
            for (const QString& link : links(args)) emit self->linkReceived(link);
        });
    }
}

}  // namespace pv
