/*
 * Fills the compact host window with a strip about the hosted sessions the controller reports as
 * live. refresh runs on every controller change and on language changes. It picks one session to
 * describe, counts the rest, and sets the icon and the recording dot from the chosen session. Stop
 * ends all live sessions one after another in a detached coroutine; the expand button asks the
 * controller to grow the window. A left press anywhere hands the move to the platform when it
 * accepts, else the widget drags the window itself.
 */
#include "app/ui/host/host_mini_view.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QWindow>

#include "app/l10n/l10n_binding.h"
#include "app/services/session/session_engine.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_icons.h"
#include "app/theme/pv_typography.h"
#include "app/ui/host/host_presence_texts.h"
#include "app/ui/widgets/pv_formatters.h"
#include "app/ui/widgets/pv_button.h"
#include "app/ui/widgets/pv_icon.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {
namespace {

// Picks the first session holding the control right, else the first live one, else null. For live
// [watcher A, controller B] it returns B.
SessionEngine* shownSession(const std::vector<SessionEngine*>& live)
{
    for (SessionEngine* e : live)
        if (e->state().hasRight(SessionRight::control)) return e;
    return live.empty() ? nullptr : live.front();
}

}  // namespace

HostMiniView::HostMiniView(AppController& controller, QWidget* parent) : QWidget(parent), c_(controller)
{
    setObjectName(QStringLiteral("hostMiniView"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 10, 6);
    row->setSpacing(10);
    icon_ = new PvIcon(PvIcons::mouse, 20, this);
    icon_->setColor(Qt::white);
    row->addWidget(icon_);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(1);
    texts->setAlignment(Qt::AlignVCenter);
    first_ = new PvText({}, {PvTypography::inter(12, 600), 1.15, PvTone::text}, this);
    first_->setColor(Qt::white);
    first_->setWordWrap(true);
    second_ = new PvText({}, {PvTypography::inter(11, 500), 1.2, PvTone::text}, this);
    second_->setColor(PvColors::withOpacity(Qt::white, 0.85));
    second_->setElide(true);
    texts->addWidget(first_);
    texts->addWidget(second_);
    row->addLayout(texts, 1);
    // A plain widget whose stylesheet radius of 4 on an 8×8 box makes a circle.
    recordDot_ = new QWidget(this);
    recordDot_->setFixedSize(8, 8);
    recordDot_->setStyleSheet(QStringLiteral("background: white; border-radius: 4px;"));
    row->addWidget(recordDot_);
    auto* expand = new PvButton(PvButton::Variant::text, {}, [this] { c_.expandHostWindow(); }, this);
    expand->setObjectName(QStringLiteral("miniExpand"));
    expand->setIconCode(PvIcons::fullscreen);
    expand->setCompact(true);
    expand->setColor(Qt::white);
    row->addWidget(expand);
    auto* stop = new PvButton(PvButton::Variant::filled, {}, [this] { stopAll(); }, this);
    stop->setObjectName(QStringLiteral("miniStop"));
    stop->setCompact(true);
    stop->setColor(Qt::white);
    stop->setTextColor(PvColors::brand);
    row->addWidget(stop);
    onLanguageChange(this, [this, expand, stop] {
        expand->setToolTip(tr2(this, "Agrandir la fenêtre", "Expand the window"));
        expand->setAccessibleName(expand->toolTip());
        stop->setLabel(tr2(this, "Arrêter", "Stop"));
        refresh();
    });
    connect(&c_, &AppController::changed, this, &HostMiniView::refresh);
}

QString HostMiniView::firstLine() const { return first_->text(); }
QString HostMiniView::secondLine() const { return second_->text(); }

void HostMiniView::refresh()
{
    const std::vector<SessionEngine*> live = c_.liveHostSessions();
    SessionEngine* shown = shownSession(live);
    // With no live session the strip keeps its last texts unchanged.
    if (!shown) return;
    const RemotePeer& peer = shown->state().remote;
    first_->setText(hostPresenceLine(this, *shown, hostPeerDisplayName(peer)));
    QStringList parts{QStringLiteral("ID ") + hostPeerFormattedId(peer),
                      durationLabel(std::chrono::duration_cast<std::chrono::milliseconds>(shown->elapsed()))};
    // With three live sessions the second line reads "ID <formatted id>, <duration>, 2 more".
    if (live.size() > 1) parts << QString::number(live.size() - 1) + tr2(this, " autre(s)", " more");
    second_->setText(parts.join(QStringLiteral(", ")));
    // Mouse icon when the shown session can control, eye icon when it only watches.
    icon_->setIcon(shown->state().hasRight(SessionRight::control) ? PvIcons::mouse : PvIcons::visibility);
    recordDot_->setVisible(shown->state().peerRecording);
}

void HostMiniView::stopAll()
{
    // The list is snapshotted as QPointers, so a session destroyed before its turn is skipped
    // rather than dereferenced.
    std::vector<QPointer<SessionEngine>> engines;
    for (SessionEngine* e : c_.liveHostSessions()) engines.emplace_back(e);
    // The coroutine lambda is invoked at once and takes its arguments by value, so they live in
    // its frame after stopAll returns. It captures nothing. Each end is awaited before the next
    // session starts ending.
    [](QPointer<AppController> c, std::vector<QPointer<SessionEngine>> list) -> QCoro::Task<> {
        for (QPointer<SessionEngine>& e : list) {
            if (!e) continue;
            // Any exception from end is swallowed, so the session is still removed and the loop
            // goes on.
            try {
                co_await e->end("ended_by_host");
            } catch (...) {
            }
            // Both pointers are checked again because either may be destroyed during the await.
            if (c && e) c->removeSession(e);
        }
    }(&c_, std::move(engines));
}

void HostMiniView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), PvColors::brand);
}

void HostMiniView::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    // Let the window manager move it where it can; otherwise move it ourselves.
    if (QWindow* handle = window()->windowHandle(); handle && handle->startSystemMove()) return;
    // The offset from the frame's top left keeps the grabbed point under the cursor while the
    // window moves.
    dragOffset_ = e->globalPosition().toPoint() - window()->frameGeometry().topLeft();
}

void HostMiniView::mouseMoveEvent(QMouseEvent* e)
{
    // The offset is only set in the fallback path, so after a system move started, move events
    // here do nothing.
    if (dragOffset_) window()->move(e->globalPosition().toPoint() - *dragOffset_);
}

void HostMiniView::mouseReleaseEvent(QMouseEvent*) { dragOffset_.reset(); }

}  // namespace pv
