/*
 * Lists each hosted session on the home screen inside one card. HostedSessionCard asks the
 * controller for the live host sessions on every change. It rebuilds its rows only when that list
 * differs by identity or order. Each HostedRow watches its own engine and redraws itself on
 * changed; its End session button goes through stopHostSession.
 */
#include "app/ui/host/hosted_session_card.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/l10n_binding.h"
#include "app/services/session/session_engine.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_typography.h"
#include "app/ui/host/host_presence_texts.h"
#include "app/ui/widgets/pv_avatar.h"
#include "app/ui/widgets/pv_badge.h"
#include "app/ui/widgets/pv_card.h"
#include "app/ui/widgets/pv_danger_button.h"
#include "app/ui/widgets/pv_formatters.h"
#include "app/ui/widgets/pv_platform_icon.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {
namespace {

// One hosted session: avatar, name, ID and duration, rights, fingerprint and End session.
class HostedRow final : public QWidget {
public:
    // Created without a parent; adding it to the card's layout reparents it.
    HostedRow(AppController& c, SessionEngine* engine) : engine_(engine)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 4, 0, 4);
        column->setSpacing(8);
        auto* top = new QHBoxLayout();
        top->setSpacing(12);
        avatar_ = new PvAvatar({}, 40, this);
        top->addWidget(avatar_);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        auto* nameRow = new QHBoxLayout();
        name_ = new PvText({}, PvTypography::labelLarge(), this);
        name_->setElide(true);
        nameRow->addWidget(name_, 1);
        platform_ = new PvPlatformIcon({}, this);
        nameRow->addWidget(platform_);
        texts->addLayout(nameRow);
        line_ = new PvText({}, PvTypography::bodySmall(), this);
        texts->addWidget(line_);
        top->addLayout(texts, 1);
        // Guarded so End session does nothing once the controller or the engine is gone.
        QPointer<AppController> guard(&c);
        auto* end = new PvDangerButton({}, [guard, this] {
            if (guard && engine_) stopHostSession(*guard, engine_);
        }, this);
        end->setObjectName(QStringLiteral("endHostedSession"));
        end->setCompact(true);
        top->addWidget(end);
        column->addLayout(top);
        badges_ = new QHBoxLayout();
        badges_->setSpacing(6);
        column->addLayout(badges_);
        // The host can compare the fingerprint the controller is asked to check.
        fingerprint_ = new PvText({}, PvTypography::bodySmall(), this);
        fingerprint_->setObjectName(QStringLiteral("hostedFingerprint"));
        fingerprint_->setWordWrap(true);
        column->addWidget(fingerprint_);
        onLanguageChange(this, [this, end] {
            end->setLabel(tr2(this, "Terminer la session", "End session"));
            refresh();
        });
        // The connection uses the raw engine and ends when either the row or the engine is
        // destroyed.
        QObject::connect(engine, &SessionEngine::changed, this, [this] { refresh(); });
    }

    void refresh()
    {
        if (!engine_) return;
        const SessionState& s = engine_->state();
        // Shows "?" when the peer sent no initials.
        avatar_->setInitials(s.remote.initials.empty() ? QStringLiteral("?") : QString::fromStdString(s.remote.initials));
        name_->setText(hostPeerDisplayName(s.remote));
        platform_->setPlatform(QString::fromStdString(s.remote.platform));
        platform_->setVisible(!s.remote.platform.empty());
        // Second line: "ID <formatted id>, <duration>" once connected, or "ID <formatted id>,
        // Connecting" before.
        QString line = QStringLiteral("ID ") + hostPeerFormattedId(s.remote) + QStringLiteral(", ");
        line += s.phase == SessionPhase::connected
                    ? durationLabel(std::chrono::duration_cast<std::chrono::milliseconds>(engine_->elapsed()))
                    : tr2(this, "Connexion", "Connecting");
        line_->setText(line);
        std::vector<std::pair<QString, PvBadgeTone>> wanted;
        // "Viewing" is added first, only without control. Rights {files, clipboard} give Viewing,
        // Files, Clipboard; rights {control, audio} give Control in blue and Audio.
        if (!s.hasRight(SessionRight::control)) wanted.emplace_back(tr2(this, "Observation", "Viewing"), PvBadgeTone::grey);
        for (SessionRight r : s.rights) wanted.emplace_back(rightLabel(this, r), rightTone(r));
        // Every item is taken out, including the previous trailing stretch. Badge widgets are
        // deleted later and the layout items at once.
        while (badges_->count() > 0) {
            QLayoutItem* item = badges_->takeAt(0);
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        for (const auto& [label, tone] : wanted) badges_->addWidget(new PvBadge(label, tone, this));
        // The trailing stretch keeps the badges packed to the left.
        badges_->addStretch(1);
        // The text is set even when the fingerprint is empty; only visibility depends on it.
        fingerprint_->setVisible(!s.fingerprint.empty());
        fingerprint_->setText(tr2(this, "Empreinte de la session : ", "Session fingerprint: ") +
                              QString::fromStdString(s.fingerprint));
    }

private:
    QPointer<SessionEngine> engine_;
    PvAvatar* avatar_;
    PvText* name_;
    PvPlatformIcon* platform_;
    PvText* line_;
    QHBoxLayout* badges_;
    PvText* fingerprint_;
};

}  // namespace

HostedSessionCard::HostedSessionCard(AppController& controller, Clock&, QWidget* parent)
    : QWidget(parent), c_(controller)
{
    setObjectName(QStringLiteral("hostedSessionCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The rows widget is created without a parent and handed to PvCard as its content.
    auto* rows = new QWidget();
    rowsBox_ = new QVBoxLayout(rows);
    rowsBox_->setContentsMargins(0, 0, 0, 0);
    rowsBox_->setSpacing(8);
    card_ = new PvCard(rows, 16, this);
    outer->addWidget(card_);
    onLanguageChange(this, [this] {
        card_->setTitle(tr2(this, "Session en cours", "Session in progress"));
        card_->setSubtitle(tr2(this, "Cet appareil est contrôlé à distance.", "This device is being controlled remotely."));
    });
    connect(&c_, &AppController::changed, this, &HostedSessionCard::refresh);
    refresh();
}

void HostedSessionCard::refresh()
{
    const std::vector<SessionEngine*> live = c_.liveHostSessions();
    // Compares engine pointers in order, so an unchanged list keeps the existing rows. [A, B]
    // becoming [B, A] rebuilds both.
    bool same = live.size() == rows_.size();
    for (std::size_t i = 0; same && i < live.size(); ++i) same = rows_[i].first == live[i];
    if (same) return;
    // Old rows are deleted later and a new row is made for every live engine, including ones
    // already shown.
    for (auto& [engine, row] : rows_) row->deleteLater();
    rows_.clear();
    for (SessionEngine* e : live) {
        auto* row = new HostedRow(c_, e);
        rowsBox_->addWidget(row);
        rows_.emplace_back(e, row);
    }
}

}  // namespace pv
