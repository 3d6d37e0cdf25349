#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QObject>
#include <QString>

#include <optional>

namespace pv {

// The application-link facility: the link the program was started with and the links that reach it
// while it runs (forwarded by later starts of the program). Main thread only.
class AppLinks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AppLinks() override = default;

    virtual std::optional<QString> initialLink() const = 0;

signals:
    void linkReceived(const QString& link);
};

}  // namespace pv
