/*
 * Shows one session's peer, phase and end reason in a centred column, refreshed on every engine
 * change and language change. Its single button ends a running session or, once the session is
 * over, closes the page. Closing removes the session from the controller and then pops the page
 * from the nearest page stack above it.
 */
#include "app/ui/session/session_page.h"

#include <QVBoxLayout>

#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/session/session_engine.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_page_stack.h"
#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {

// Out of line: the pointer conversion needs the whole SessionEngine.
SessionEngine* SessionPage::engine() const { return engine_; }

SessionPage::SessionPage(AppController& controller, SessionEngine* engine, Clock&, QWidget* parent)
    : QWidget(parent), c_(controller), engine_(engine)
{
    setObjectName(QStringLiteral("sessionPage"));
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);
    column->addStretch(1);
    title_ = new PvText({}, PvTypography::headlineSmall(), this);
    title_->setAlignment(Qt::AlignCenter);
    column->addWidget(title_);
    phase_ = new PvText({}, PvTypography::bodyMedium(), this);
    phase_->setObjectName(QStringLiteral("sessionPhase"));
    phase_->setAlignment(Qt::AlignCenter);
    column->addWidget(phase_);
    end_ = new PvPrimaryButton({}, [this] { close(); }, this);
    end_->setObjectName(QStringLiteral("sessionEnd"));
    column->addWidget(end_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    onLanguageChange(this, [this] { refresh(); });
    if (engine_) connect(engine_, &SessionEngine::changed, this, &SessionPage::refresh);
}

SessionPage::~SessionPage() = default;

QString SessionPage::phaseText() const { return phase_->text(); }

void SessionPage::refresh()
{
    // Once the engine has gone, the last texts stay as they are.
    if (!engine_) return;
    const SessionState& s = engine_->state();
    const QString id = QString::fromStdString(PvIds::format(s.remote.pvId));
    title_->setText(s.remote.name.empty() ? id : QString::fromStdString(s.remote.name));
    // The phase name is followed by the end reason when there is one, joined by " · ".
    QString text = QString::fromStdString(std::string(sessionPhaseName(s.phase)));
    if (!s.endReason.empty()) text += QStringLiteral(" · ") + QString::fromStdString(s.endReason);
    phase_->setText(text);
    // The button reads Close once the session is ended or failed, and End before that.
    const bool over = s.phase == SessionPhase::ended || s.phase == SessionPhase::failed;
    end_->setLabel(over ? tr2(this, "Fermer", "Close") : tr2(this, "Terminer", "End"));
}

void SessionPage::close()
{
    // The QPointer is checked after the session is removed, in case that removal deleted this
    // page.
    QPointer<SessionPage> self(this);
    if (engine_) {
        const SessionPhase p = engine_->phase();
        SessionEngine* e = engine_;
        if (p != SessionPhase::ended && p != SessionPhase::failed) {
            // Also while the request is still out: the host hears "bye" and stops waiting.
            [](QPointer<AppController> c, QPointer<SessionEngine> engine) -> QCoro::Task<> {
                // The coroutine holds QPointers, so it outlives the page safely. Any failure of
                // end is swallowed, and removal still follows when both objects remain.
                try {
                    co_await engine->end("ended_by_client");
                } catch (...) {
                }
                // Removal waits for the end to finish, so the engine is not forgotten while it is
                // still saying goodbye.
                if (c && engine) c->removeSession(engine);
            }(&c_, e);
        } else {
            // A session already over has nothing to tell the host and is removed at once.
            c_.removeSession(e);
        }
    }
    if (!self) return;
    // The walk stops at the first page stack found among the ancestors. It pops only if this page
    // is on top, so another page is never removed.
    for (QWidget* p = parentWidget(); p; p = p->parentWidget()) {
        if (auto* stack = qobject_cast<PvPageStack*>(p)) {
            if (stack->top() == this) stack->pop();
            return;
        }
    }
}

}  // namespace pv
