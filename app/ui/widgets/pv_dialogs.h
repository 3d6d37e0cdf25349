#pragma once

#include <QVariant>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>

namespace pv {

class PvModalRoute;

// Builds the content of a dialog or sheet. Called once, synchronously, before the route shows.
using PvRouteBuilder = std::function<QWidget*()>;

// Shows the builder's widget (usually a PvDialogPanel) in a modal route over `context`'s window and
// completes with the result given to closePvRoute (null when dismissed or when the window went
// away). Without a context window nothing is shown and the result is null at once.
QCoro::Task<QVariant> showPvDialog(QWidget* context, PvRouteBuilder builder, bool barrierDismissible = true);

// The same as a sheet: the builder's content scrollable on a `surface` panel (radius 16, `border`
// outline), centred with 24 pixels of padding, at most 420 wide, lifted above an on-screen keyboard.
QCoro::Task<QVariant> showPvSheet(QWidget* context, PvRouteBuilder builder);

// The synchronous forms, for callers that listen to PvModalRoute::finished. Null without a window.
PvModalRoute* openPvDialog(QWidget* context, QWidget* content, bool barrierDismissible = true);
PvModalRoute* openPvSheet(QWidget* context, QWidget* content);

// Closes the dialog or sheet that contains `inside` with `result`. False when it is in none.
bool closePvRoute(const QWidget* inside, const QVariant& result = {});

}  // namespace pv
