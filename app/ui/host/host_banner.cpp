/*
 * Shows the brand-coloured bar for one hosted session and keeps it in step with that session's
 * SessionEngine. The constructor builds a row of icon, presence text, recording dot, duration,
 * Chat and Stop. refresh then reads the engine's state on each changed signal and on each language
 * change. The engine is held by QPointer, so refresh, openChat and Stop return early once it is
 * gone, and the labels keep their last text. Stop goes through stopHostSession; Chat opens a
 * dialog holding a ChatPanel on the same engine.
 */
#include "app/ui/host/host_banner.h"

#include <QHBoxLayout>
#include <QPainter>

#include "app/l10n/l10n_binding.h"
#include "app/services/session/session_engine.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_icons.h"
#include "app/theme/pv_typography.h"
#include "app/ui/host/host_presence_texts.h"
#include "app/ui/widgets/pv_formatters.h"
#include "app/ui/session/chat_panel.h"
#include "app/ui/widgets/pv_button.h"
#include "app/ui/widgets/pv_dialog_panel.h"
#include "app/ui/widgets/pv_dialogs.h"
#include "app/ui/widgets/pv_icon.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {
namespace {
// A white disc drawn 8×8 inside its 10×10 size hint, leaving one pixel of margin on each side.
class RecordDot final : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return {10, 10}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1, 1, 8, 8));
    }
};
}  // namespace

// Out of line: the pointer conversion needs the whole SessionEngine.
SessionEngine* HostBanner::engine() const { return engine_; }

HostBanner::HostBanner(AppController& controller, SessionEngine* engine, QWidget* parent)
    : QWidget(parent), c_(controller), engine_(engine)
{
    setObjectName(QStringLiteral("hostBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(10);
    auto* eye = new PvIcon(PvIcons::visibility, 18, this);
    eye->setColor(Qt::white);
    row->addWidget(eye);
    // The presence text elides and takes stretch 1, so long names shrink it instead of widening
    // the bar, and the widgets after it stay at the right.
    text_ = new PvText({}, {PvTypography::inter(12, 500), 0, PvTone::text}, this);
    text_->setColor(Qt::white);
    text_->setElide(true);
    row->addWidget(text_, 1);
    recordDot_ = new RecordDot(this);
    row->addWidget(recordDot_);
    duration_ = new PvText({}, {PvTypography::inter(12, 600), 0, PvTone::text}, this);
    duration_->setColor(Qt::white);
    row->addWidget(duration_);
    // The host's side of the chat: the messages live in the engine.
    auto* chat = new PvButton(PvButton::Variant::text, {}, [this] { openChat(); }, this);
    chat->setObjectName(QStringLiteral("bannerChat"));
    chat->setIconCode(PvIcons::chatBubbleOutline);
    chat->setCompact(true);
    chat->setColor(Qt::white);
    row->addWidget(chat);
    auto* stop = new PvButton(PvButton::Variant::filled, {}, [this] {
        if (engine_) stopHostSession(c_, engine_);
    }, this);
    stop->setObjectName(QStringLiteral("bannerStop"));
    stop->setCompact(true);
    stop->setColor(Qt::white);
    stop->setTextColor(PvColors::brand);
    stop_ = stop;
    row->addWidget(stop);
    // Labels are set inside the language handler so they follow language changes; refresh is
    // called too because the presence line is translated. The Chat label is the same in both
    // languages.
    onLanguageChange(this, [this, stop, chat] {
        stop->setLabel(tr2(this, "Arrêter", "Stop"));
        chat->setLabel(QStringLiteral("Chat"));
        refresh();
    });
    // Without an engine nothing is connected, and refresh leaves the texts empty.
    if (engine_) connect(engine_, &SessionEngine::changed, this, &HostBanner::refresh);
    refresh();
}

QString HostBanner::text() const { return text_->text(); }

void HostBanner::refresh()
{
    if (!engine_) return;
    const RemotePeer& peer = engine_->state().remote;
    QString label = hostPeerFormattedId(peer);
    // With name "Ana" the label becomes "Ana · ID <formatted id>"; with no name it is just the
    // formatted ID.
    if (!peer.name.empty()) label = QString::fromStdString(peer.name) + QStringLiteral(" · ID ") + label;
    text_->setText(hostPresenceLine(this, *engine_, label));
    recordDot_->setVisible(engine_->state().peerRecording);
    // The duration only changes when refresh runs, on the engine's changed signal or a language
    // change; this class has no timer of its own.
    duration_->setText(durationLabel(std::chrono::duration_cast<std::chrono::milliseconds>(engine_->elapsed())));
}

// Builds a new panel and ChatPanel on each call. The ChatPanel reads its messages from the engine,
// so nothing chat-related is kept in the banner.
void HostBanner::openChat()
{
    if (!engine_) return;
    auto* panel = new PvDialogPanel();
    panel->setObjectName(QStringLiteral("hostChatDialog"));
    auto* chat = new ChatPanel(engine_);
    chat->setMinimumSize(340, 380);
    panel->setBody(chat);
    auto* close = new PvButton(PvButton::Variant::text, tr2(this, "Fermer", "Close"), {}, panel);
    // The handler is set after construction because it needs the button's own pointer, which
    // closePvRoute uses to find the dialog to close.
    close->setOnPressed([close] { closePvRoute(close); });
    panel->addAction(close);
    openPvDialog(this, panel);
}

// Only the brand fill is painted; the white children draw on top of it.
void HostBanner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), PvColors::brand);
}

}  // namespace pv
