#pragma once

#include <QAbstractButton>

#include "app/ui/session/floating_action.h"

namespace pv {

// One tool of the session toolbar: a 14-pixel icon and an 11-pixel label, in the accent colour,
// semibold and on a tinted background while active, muted otherwise; a red pill with the count
// follows the label while the badge is above 0. Clicking runs the action.
class SessionToolChip final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionToolChip)
public:
    explicit SessionToolChip(FloatingAction action, QWidget* parent = nullptr);

    void setAction(FloatingAction action);
    const FloatingAction& action() const { return action_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    QFont labelFont() const;
    QString badgeText() const;

    FloatingAction action_;
    bool hovered_ = false;
};

}  // namespace pv
