#include "app/ui/widgets/pv_dialogs.h"

#include <qcoro/qcorosignal.h>

#include <QPointer>

#include "app/ui/widgets/pv_modal_route.h"
#include "app/ui/widgets/pv_sheet_frame.h"

namespace pv {
namespace {

// Carries a route's result to the awaiting coroutine. The route may be destroyed while it is
// awaited (its window went away); QCoro drops a wake-up whose sender died, so the coroutine listens
// to this relay, which lives in the coroutine, instead.
class RouteRelay final : public QObject {
    Q_OBJECT
signals:
    void finished(const QVariant& result);
};

QCoro::Task<QVariant> awaitRoute(QPointer<PvModalRoute> route)
{
    if (!route) co_return QVariant();
    RouteRelay relay;
    QObject::connect(route.data(), &PvModalRoute::finished, &relay, &RouteRelay::finished, Qt::DirectConnection);
    const QVariant result = co_await qCoro(&relay, &RouteRelay::finished);
    co_return result;
}

}  // namespace

PvModalRoute* openPvDialog(QWidget* context, QWidget* content, bool barrierDismissible)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window) {
        delete content;
        return nullptr;
    }
    return new PvModalRoute(window, content, barrierDismissible, PvModalRoute::Placement::dialog);
}

PvModalRoute* openPvSheet(QWidget* context, QWidget* content)
{
    QWidget* window = context ? context->window() : nullptr;
    if (!window) {
        delete content;
        return nullptr;
    }
    return new PvModalRoute(window, new PvSheetFrame(content), true, PvModalRoute::Placement::sheet);
}

QCoro::Task<QVariant> showPvDialog(QWidget* context, PvRouteBuilder builder, bool barrierDismissible)
{
    if (!context || !context->window()) return awaitRoute(nullptr);
    return awaitRoute(openPvDialog(context, builder(), barrierDismissible));
}

QCoro::Task<QVariant> showPvSheet(QWidget* context, PvRouteBuilder builder)
{
    if (!context || !context->window()) return awaitRoute(nullptr);
    return awaitRoute(openPvSheet(context, builder()));
}

bool closePvRoute(const QWidget* inside, const QVariant& result)
{
    PvModalRoute* route = pvRouteOf(inside);
    if (!route) return false;
    route->close(result);
    return true;
}

}  // namespace pv

#include "pv_dialogs.moc"
