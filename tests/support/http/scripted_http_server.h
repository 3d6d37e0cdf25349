#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <optional>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pv::test {

// A plain HTTP/1.1 server on 127.0.0.1 that answers as the test scripts it, for clients of HTTP
// services. Every request is recorded; answers are taken per "METHOD /path" in the order queued, the
// last one served repeating once the queue is empty; an unscripted request gets 404. An answer can be held back (hold) or the
// connection dropped without one (drop).
class ScriptedHttpServer final : public QObject {
    Q_OBJECT
public:
    struct Request {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;  // lower-case names
        std::string body;
    };
    struct Answer {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        bool drop = false;  // close the connection instead of answering
        bool hold = false;  // keep it until release()
    };

    ScriptedHttpServer();
    ~ScriptedHttpServer() override;

    QString baseUrl() const;  // http://127.0.0.1:<port>
    void script(const std::string& methodAndPath, Answer answer);
    std::vector<Request> requests;
    int countOf(const std::string& methodAndPath) const;
    // Sends the held answers.
    void release();

private:
    void onConnection();
    void serve(class QTcpSocket* socket, const Request& request);

    QTcpServer server_;
    std::map<std::string, std::deque<Answer>> scripted_;
    std::map<std::string, Answer> last_;
    std::vector<std::pair<QPointer<class QTcpSocket>, Answer>> held_;
};

}  // namespace pv::test
