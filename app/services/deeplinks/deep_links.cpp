/*
 * Turns incoming link strings into DeepLinkTarget values and emits them as targetReceived. init
 * delivers the facility's starting link first and then subscribes to linkReceived; dispose sets a
 * flag and drops that connection, and emitLink checks the flag so nothing is emitted after
 * dispose. parse is static and is called by emitLink with the web domains given at construction;
 * links it rejects are dropped without a signal.
 */
#include "app/services/deeplinks/deep_links.h"

#include "app/engine/app_links.h"
#include "app/engine/debug_log.h"
#include "app/services/ids/pv_ids.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace pv {
namespace {

bool isAppScheme(const QString& scheme)
{
    return scheme == QLatin1String("peraview") || scheme == QLatin1String("halcyonlink");
}

QStringList pathSegments(const QString& path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

}  // namespace

DeepLinks::DeepLinks(AppLinks* links, QStringList webDomains, QObject* parent)
    : QObject(parent), links_(links), webDomains_(std::move(webDomains))
{
}

void DeepLinks::init()
{
    if (!links_) {
        debugLog("deep links unavailable: no link facility");
        return;
    }
    if (const auto first = links_->initialLink()) emitLink(*first);
    subscription_ = connect(links_, &AppLinks::linkReceived, this, &DeepLinks::emitLink);
}

void DeepLinks::dispose()
{
    disposed_ = true;
    disconnect(subscription_);
}

void DeepLinks::emitLink(const QString& link)
{
    if (disposed_) return;
    if (auto target = parse(link, webDomains_)) emit targetReceived(*target);
}

std::optional<DeepLinkTarget> DeepLinks::parse(const QString& link, const QStringList& webDomains)
{
    // The app schemes are split by hand: QUrl reads an all-digit host as an IPv4 number
    // ("123456789" becomes "7.91.205.21"), which would turn every ID into another.
    static const QRegularExpression appForm(
        QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?://([^/?#]*))?([^?#]*)(?:\\?([^#]*))?(?:#.*)?$"));
    const QRegularExpressionMatch m = appForm.match(link.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    // Any scheme matches the pattern; only the app schemes use its captures, and every other link
    // is parsed again by QUrl below.
    const bool app = isAppScheme(m.captured(1));

    QString candidate;
    QString queryText;
    if (app) {
        const QString host = QUrl::fromPercentEncoding(m.captured(2).toUtf8());
        const QString path = QUrl::fromPercentEncoding(m.captured(3).toUtf8());
        const QStringList segments = pathSegments(path);
        // The ID is the host when there is one, else the first path segment, else the raw path: a
        // link of the form scheme:123456789?pw=x has no host, so the segment 123456789 is taken.
        if (!host.isEmpty()) candidate = host;
        else if (!segments.isEmpty()) candidate = segments.first();
        if (candidate.isEmpty() && !path.isEmpty()) candidate = path;
        queryText = m.captured(4);
    } else {
        const QUrl uri(link.trimmed());
        const QString host = uri.host();
        const QStringList segments = pathSegments(uri.path());
        if (host.isEmpty() || !webDomains.contains(host, Qt::CaseInsensitive) || segments.isEmpty())
            return std::nullopt;
        // Web links take the last path segment, so a path /c/123456789 yields 123456789; hosts not
        // in webDomains were rejected above.
        candidate = segments.last();
        queryText = uri.query(QUrl::FullyEncoded);
    }
    const std::string id = PvIds::normalize(candidate.toStdString());
    if (!PvIds::isValid(id)) return std::nullopt;

    DeepLinkTarget target;
    target.id = id;
    const QUrlQuery query(queryText);
    // A present but empty pw gives an empty password rather than none; link is true only for the
    // exact value 1.
    if (query.hasQueryItem(QStringLiteral("pw")))
        target.password = query.queryItemValue(QStringLiteral("pw"), QUrl::FullyDecoded).toStdString();
    target.link = query.queryItemValue(QStringLiteral("link"), QUrl::FullyDecoded) == QLatin1String("1");
    return target;
}

QString DeepLinks::build(const std::string& id)
{
    return QStringLiteral("peraview://") + QString::fromStdString(PvIds::normalize(id));
}

}  // namespace pv
