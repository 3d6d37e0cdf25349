/*
 * Builds one history entry as a horizontal row: an arrow picked by direction, the title over the
 * start time, a direction badge, a transport badge, and the duration rounded up to whole minutes.
 * The record is moved into the row at construction and is never changed afterwards. The start
 * time, the badge labels and the accessible name are set inside the language-change callback, so
 * they follow a language switch without the row being rebuilt.
 */
#include "app/ui/history/history_row.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_badge.h"
#include "app/ui/widgets/pv_formatters.h"
#include "app/ui/widgets/pv_icon.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {

QString HistoryRow::title(const SessionRecord& r)
{
    const QString id = QString::fromStdString(PvIds::format(r.remotePvId));
    // An empty name gives the formatted ID alone; otherwise the result is the name, a comma and a
    // space, then the formatted ID.
    return r.remoteName.empty() ? id : QString::fromStdString(r.remoteName) + QStringLiteral(", ") + id;
}

QString HistoryRow::minutes(std::int64_t seconds)
{
    // A negative duration is clamped to 0, so it shows "0 min" instead of a negative count.
    const std::int64_t s = std::max<std::int64_t>(seconds, 0);
    // Integer ceiling division. For example, 61 s gives 120 / 60 = 2, 60 s gives 119 / 60 = 1, and
    // 0 s gives 59 / 60 = 0.
    return QString::number((s + 59) / 60) + QStringLiteral(" min");
}

HistoryRow::HistoryRow(SessionRecord record, QWidget* parent) : QWidget(parent), record_(std::move(record))
{
    setObjectName(QStringLiteral("historyRow"));
    const bool incoming = record_.direction == SessionDirection::incoming;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 10, 0, 10);
    row->setSpacing(12);
    auto* arrow = new PvIcon(incoming ? PvIcons::callReceived : PvIcons::callMade, 20, this);
    arrow->setColor(PvColors::brand);
    row->addWidget(arrow);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto* name = new PvText(title(record_), PvTypography::labelLarge(), this);
    name->setElide(true);
    texts->addWidget(name);
    auto* when = new PvText({}, PvTypography::bodySmall(), this);
    texts->addWidget(when);
    row->addLayout(texts, 1);

    auto* direction = new PvBadge({}, PvBadgeTone::blue, this);
    row->addWidget(direction);
    // The tone is fixed here: relay sessions get the warning tone and direct ones the ok tone.
    // Only the label text is filled in later.
    const bool relay = record_.transport == Transport::relay;
    auto* transport = new PvBadge({}, relay ? PvBadgeTone::warn : PvBadgeTone::ok, this);
    row->addWidget(transport);
    auto* duration = new PvText(minutes(record_.durationS), PvTypography::labelLarge(), this);
    duration->setObjectName(QStringLiteral("historyDuration"));
    duration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    duration->setMinimumWidth(64);
    row->addWidget(duration);

    // The two flags are captured by value, so the callback reuses them for the badge labels. Every
    // text that depends on the language is assigned here, not at construction.
    onLanguageChange(this, [this, when, direction, transport, relay, incoming] {
        when->setText(shortDateTime(L10n::of(this), record_.startedAt));
        direction->setLabel(incoming ? tr2(this, "Entrante", "Incoming") : tr2(this, "Sortante", "Outgoing"));
        transport->setLabel(relay ? tr2(this, "Via relais", "Via relay") : tr2(this, "En direct", "Direct"));
        // The accessible name is the same text as the visible title.
        setAccessibleName(title(record_));
    });
}

}  // namespace pv
