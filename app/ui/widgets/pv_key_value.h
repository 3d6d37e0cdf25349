#pragma once

#include <QWidget>

class QGridLayout;

namespace pv {

class PvText;

// Label–value rows on a `surface` box with a `border` outline, radius 10, padding 14 × 12. Each
// label (12 px, weight 500, `textMuted`) takes the free width, then 14 pixels, then the value;
// rows are 6 pixels apart.
class PvKeyValue final : public QWidget {
    Q_OBJECT
public:
    explicit PvKeyValue(QWidget* parent = nullptr);

    // Adds a row with a value view (owned) or a value text (12 px, `text`). Returns its index.
    int addRow(const QString& label, QWidget* value);
    int addRow(const QString& label, const QString& value);
    void setLabel(int row, const QString& label);
    // The value text of a row added with a text.
    void setValue(int row, const QString& value);
    int rowCount() const { return static_cast<int>(labels_.size()); }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QGridLayout* grid_;
    QList<PvText*> labels_;
    QList<QWidget*> values_;
};

}  // namespace pv
