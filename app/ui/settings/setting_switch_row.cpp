/*
 * Lays out a settings row with two wrapping text lines on the left and a switch on the right. The
 * switch's toggled signal drives the caller's callback, while setValue updates the switch with its
 * signals blocked.
 */
#include "app/ui/settings/setting_switch_row.h"

#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_switch.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {

SettingSwitchRow::SettingSwitchRow(std::function<void(bool)> onToggled, QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(16);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    title_ = new PvText({}, PvTypography::bodyMedium(), this);
    title_->setWordWrap(true);
    subtitle_ = new PvText({}, PvTypography::bodySmall(), this);
    subtitle_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    switch_ = new PvSwitch(this);
    row->addWidget(switch_, 0, Qt::AlignVCenter);
    // An empty callback is tolerated, and toggling then does nothing.
    connect(switch_, &PvSwitch::toggled, this, [onToggled = std::move(onToggled)](bool on) {
        if (onToggled) onToggled(on);
    });
}

void SettingSwitchRow::setTexts(const QString& title, const QString& subtitle)
{
    title_->setText(title);
    // The switch has no visible label of its own, so the title becomes its accessible name.
    switch_->setAccessibleName(title);
    subtitle_->setText(subtitle);
    // An empty subtitle hides its line, so the row keeps no blank gap.
    subtitle_->setVisible(!subtitle.isEmpty());
}

void SettingSwitchRow::setValue(bool on)
{
    // An unchanged value returns early. The blocker keeps toggled from firing, so showing stored
    // settings never writes them back.
    if (switch_->isChecked() == on) return;
    const QSignalBlocker block(switch_);
    switch_->setChecked(on);
}

bool SettingSwitchRow::value() const { return switch_->isChecked(); }

void SettingSwitchRow::setSwitchEnabled(bool enabled) { switch_->setEnabled(enabled); }

}  // namespace pv
