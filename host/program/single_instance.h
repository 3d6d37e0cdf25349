#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QLocalServer>
#include <QLockFile>
#include <QStringList>

#include "app/engine/app_links.h"

#include <chrono>
#include <memory>
#include <optional>

namespace pv {

// One running program per user profile. The first start listens on a local socket that only this
// user may open; a later start hands its arguments to it and ends. The running one shows its window
// (unless the later start only asked for "--background") and receives the links among the
// arguments. Main thread only.
class SingleInstance final : public AppLinks {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)
public:
    static constexpr std::size_t maxMessageBytes = 64 * 1024;

    // `name`: the socket's path for this user and profile (serverName()); the lock lies beside it.
    SingleInstance(QString name, QStringList arguments, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "<runtime folder>/peraview[-profile]-<uid>".
    static QString serverName(const QString& profile);

    // Becomes the running instance. False when another instance holds the profile's lock (then
    // nothing listens here); what a crashed instance left behind is taken over.
    bool listen();
    // Hands the arguments to the running instance; true once it acknowledged.
    static bool forward(const QString& name, const QStringList& arguments,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

    std::optional<QString> initialLink() const override;
    // The arguments that look like links (not switches).
    static QStringList links(const QStringList& arguments);

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    void onConnection();

    QString name_;
    QStringList arguments_;
    QLocalServer server_;
    std::unique_ptr<QLockFile> lock_;
};

}  // namespace pv
