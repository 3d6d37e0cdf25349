#pragma once

#include <QList>
#include <QWidget>

#include "app/theme/pv_icons.h"

namespace pv {

// A bottom navigation bar on `surface` with a top `border` line: one destination per entry, the
// selected one on a `highlight` indicator, icons 22 in brand when selected and `textMuted`
// otherwise, labels 12/500 in `text` (or icons only, the label as tooltip).
class PvNavigationBar final : public QWidget {
    Q_OBJECT
public:
    struct Destination {
        PvIconCode icon;
        QString label;
    };

    explicit PvNavigationBar(QWidget* parent = nullptr);

    void setDestinations(const QList<Destination>& destinations);
    // Re-labels the destinations in order (a language switch).
    void setLabels(const QStringList& labels);
    void setShowLabels(bool show);
    int selectedIndex() const { return selected_; }
    void setSelectedIndex(int index);

    QSize sizeHint() const override;

signals:
    void destinationSelected(int index);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    int indexAt(QPointF pos) const;
    QRectF slot(int index) const;

    QList<Destination> destinations_;
    int selected_ = 0;
    int hovered_ = -1;
    bool showLabels_ = true;
};

}  // namespace pv
