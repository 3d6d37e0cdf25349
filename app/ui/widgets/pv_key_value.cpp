/*
 * Lays out rows in a two-column grid: labels in stretching column 0, values right-aligned in
 * column 1. Parallel labels_ and values_ lists map each row index to its widgets for later
 * updates, and the panel is painted behind the grid.
 */
#include "app/ui/widgets/pv_key_value.h"

#include <QGridLayout>
#include <QPainter>

#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_panel_painter.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {

PvKeyValue::PvKeyValue(QWidget* parent) : QWidget(parent), grid_(new QGridLayout(this))
{
    grid_->setContentsMargins(14, 12, 14, 12);
    grid_->setHorizontalSpacing(14);
    grid_->setVerticalSpacing(6);
    grid_->setColumnStretch(0, 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int PvKeyValue::addRow(const QString& label, QWidget* value)
{
    // The index is the row count before adding, so rows number 0, 1, 2 in insertion order.
    const int row = rowCount();
    auto* key = new PvText(label, {PvTypography::inter(12, 500), 0, PvTone::muted});
    key->setElide(true);
    grid_->addWidget(key, row, 0);
    grid_->addWidget(value, row, 1, Qt::AlignRight | Qt::AlignVCenter);
    labels_.append(key);
    values_.append(value);
    return row;
}

int PvKeyValue::addRow(const QString& label, const QString& value)
{
    return addRow(label, new PvText(value, {PvTypography::inter(12), 0, PvTone::text}));
}

void PvKeyValue::setLabel(int row, const QString& label)
{
    // Out-of-range rows are ignored.
    if (row >= 0 && row < rowCount()) labels_[row]->setText(label);
}

void PvKeyValue::setValue(int row, const QString& value)
{
    if (row < 0 || row >= rowCount()) return;
    // A value view that is not a PvText is left unchanged.
    if (auto* text = qobject_cast<PvText*>(values_[row])) text->setText(value);
}

void PvKeyValue::paintEvent(QPaintEvent*)
{ paintPvSurfacePanel(this, 10); }

}  // namespace pv
