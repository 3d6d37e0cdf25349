/*
 * Stacks the icon and the message between two equal stretches, so the pair stays vertically
 * centred in whatever height the widget gets. setMessage and setIcon change the existing children
 * in place rather than rebuilding them.
 */
#include "app/ui/widgets/pv_empty.h"

#include <QVBoxLayout>

#include "app/ui/widgets/pv_icon.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {

PvEmpty::PvEmpty(const QString& message, PvIconCode icon, QWidget* parent)
    : QWidget(parent), icon_(new PvIcon(icon, 36)), message_(new PvText(message, PvTypography::bodyMedium()))
{
    message_->setTone(PvTone::muted);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(10);
    layout->addStretch(1);
    layout->addWidget(icon_, 0, Qt::AlignHCenter);
    layout->addWidget(message_);
    layout->addStretch(1);
}

void PvEmpty::setMessage(const QString& message) { message_->setText(message); }

QString PvEmpty::message() const { return message_->text(); }

void PvEmpty::setIcon(PvIconCode icon) { icon_->setIcon(icon); }

}  // namespace pv
