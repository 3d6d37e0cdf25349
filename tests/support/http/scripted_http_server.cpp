/*
 * Each accepted socket gets its own byte buffer: readyRead appends to it, and parse() cuts
 * complete requests off its front for serve() to record and answer. Answers come from a
 * per-"METHOD /path" queue. Once the queue runs dry, the last answer served for that key repeats;
 * otherwise a 404 JSON body goes out. Held answers wait in held_ next to a guarded socket pointer
 * until release() writes them.
 */
#include "tests/support/http/scripted_http_server.h"

#include <QPointer>
#include <QTcpSocket>

#include <algorithm>
#include <cctype>

namespace pv::test {
namespace {

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// One request parsed from the buffered bytes, or none while it is incomplete.
std::optional<ScriptedHttpServer::Request> parse(QByteArray& buffer)
{
    // Waits for the blank line that ends the headers; until it arrives nothing is consumed.
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return std::nullopt;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    ScriptedHttpServer::Request r;
    const QList<QByteArray> first = lines.first().trimmed().split(' ');
    // A request line with fewer than two words yields nothing and leaves the buffer untouched.
    if (first.size() < 2) return std::nullopt;
    r.method = first[0].toStdString();
    r.path = first[1].toStdString();
    std::size_t length = 0;
    // Lines are split on '\n' and trimmed, which also drops each '\r'. Lines without a colon are
    // skipped, and a repeated header name keeps its last value.
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon < 0) continue;
        const std::string name = lower(line.left(colon).trimmed().toStdString());
        const std::string value = line.mid(colon + 1).trimmed().toStdString();
        r.headers[name] = value;
        if (name == "content-length") length = std::stoul(value);
    }
    // The body must be complete as well: with headers ending at offset 40 and Content-Length 10,
    // the buffer needs 54 bytes before the request is taken.
    if (static_cast<std::size_t>(buffer.size()) < end + 4 + length) return std::nullopt;
    r.body = buffer.mid(end + 4, static_cast<qsizetype>(length)).toStdString();
    // Removes exactly this request, so pipelined bytes behind it stay for the next parse() call.
    buffer.remove(0, end + 4 + static_cast<qsizetype>(length));
    return r;
}

void write(QTcpSocket* socket, const ScriptedHttpServer::Answer& a)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " Status\r\n";
    out += "Content-Type: " + QByteArray::fromStdString(a.contentType) + "\r\n";
    // Content-Length taken from the body plus keep-alive let the client reuse the connection for
    // later requests.
    out += "Content-Length: " + QByteArray::number(static_cast<qsizetype>(a.body.size())) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    out += QByteArray::fromStdString(a.body);
    socket->write(out);
}

}  // namespace

ScriptedHttpServer::ScriptedHttpServer()
{
    // Port 0 lets the system pick a free port, which baseUrl() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &ScriptedHttpServer::onConnection);
}

ScriptedHttpServer::~ScriptedHttpServer() = default;

QString ScriptedHttpServer::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }

void ScriptedHttpServer::script(const std::string& methodAndPath, Answer answer)
{
    scripted_[methodAndPath].push_back(std::move(answer));
}

int ScriptedHttpServer::countOf(const std::string& methodAndPath) const
{
    return static_cast<int>(std::count_if(requests.begin(), requests.end(), [&](const Request& r) {
        return r.method + " " + r.path == methodAndPath;
    }));
}

void ScriptedHttpServer::release()
{
    // The list is emptied before writing, so no answer goes out twice. A socket deleted since
    // reads as null through QPointer and is skipped.
    for (auto& [socket, answer] : std::exchange(held_, {}))
        if (socket) write(socket, answer);
}

void ScriptedHttpServer::onConnection()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The buffer is owned only through the lambda's shared pointer, so it lives as long as
        // that connection's handler.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            while (auto r = parse(*buffer)) serve(socket, *r);
        });
    }
}

void ScriptedHttpServer::serve(QTcpSocket* socket, const Request& request)
{
    requests.push_back(request);
    auto it = scripted_.find(request.method + " " + request.path);
    Answer answer{404, R"({"code":"not_found","message":"Not found"})"};
    const std::string key = request.method + " " + request.path;
    // Taking an answer from the queue also remembers it, so a key scripted once answers the same
    // way to every later request.
    if (it != scripted_.end() && !it->second.empty()) {
        answer = it->second.front();
        it->second.pop_front();
        last_[key] = answer;
    } else if (auto l = last_.find(key); l != last_.end()) {
        answer = l->second;
    }
    // drop aborts the connection without writing anything. Because the answer is also stored in
    // last_, later requests to the same key are dropped too.
    if (answer.drop) {
        socket->abort();
        return;
    }
    if (answer.hold) {
        answer.hold = false;
        held_.emplace_back(socket, answer);
        return;
    }
    write(socket, answer);
}

}  // namespace pv::test
