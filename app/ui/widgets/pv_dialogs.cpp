#include "app/ui/widgets/pv_dialogs.h"

#include <qcoro/qcorosignal.h>

#include <QPointer>

#include "app/ui/widgets/pv_modal_route.h"
#include "app/ui/widgets/pv_sheet_frame.h"

namespace pv {
namespace {

QCoro::Task<QVariant> awaitRoute(QPointer<PvModalRoute> route)
{
    if (!route) co_return QVariant();
    const QVariant result = co_await qCoro(route.data(), &PvModalRoute::finished);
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
