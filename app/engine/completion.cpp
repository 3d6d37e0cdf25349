#include "app/engine/completion.h"

#include <QCoreApplication>

namespace pv::detail {

void resumeLater(std::coroutine_handle<> handle)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        handle.resume();  // no event loop to post to (only in programs without a Qt application)
        return;
    }
    QMetaObject::invokeMethod(
        app, [handle] { handle.resume(); }, Qt::QueuedConnection);
}

}  // namespace pv::detail
