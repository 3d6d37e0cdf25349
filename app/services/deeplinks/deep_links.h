#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "app/services/deeplinks/deep_link_target.h"

#include <optional>
#include <string>

namespace pv {

class AppLinks;

// Turns the links the program is opened with (peraview://123456789?pw=…, halcyonlink:…, or a web
// link on one of the product's domains) into connection targets, and builds this device's own link.
// Main thread only; the link facility must outlive init()..dispose().
class DeepLinks final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeepLinks)
public:
    DeepLinks(AppLinks* links, QStringList webDomains, QObject* parent = nullptr);

    // Emits the starting link's target, then follows later links. Without a facility: one log line.
    void init();
    void dispose();

    // None when the link has no accepted form or its ID is invalid.
    static std::optional<DeepLinkTarget> parse(const QString& link, const QStringList& webDomains);
    // peraview://<normalised id>
    static QString build(const std::string& id);

signals:
    void targetReceived(const pv::DeepLinkTarget& target);

private:
    void emitLink(const QString& link);

    QPointer<AppLinks> links_;
    QStringList webDomains_;
    QMetaObject::Connection subscription_;
    bool disposed_ = false;
};

}  // namespace pv

Q_DECLARE_METATYPE(pv::DeepLinkTarget)
