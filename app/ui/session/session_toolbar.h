#pragma once

#include <QWidget>

#include "app/ui/session/floating_action.h"

#include <vector>

class QHBoxLayout;
class QScrollArea;

namespace pv {

class PvDangerButton;
class PvOnlineDot;
class PvText;
class SessionToolChip;

// The session screen's bar (38 pixels, along the top): the status pill (a dot lit while connected
// and the status text), then either the session tools in a row that scrolls sideways or the peer's
// label, and the End button at the right end.
class SessionToolbar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionToolbar)
public:
    static constexpr int barHeight = 38;

    SessionToolbar(std::function<void()> onEnd, QWidget* parent = nullptr);

    void setStatus(bool connected, const QString& text);
    // The tools replace the peer label; an empty list with a label shows the label.
    void setTools(std::vector<FloatingAction> tools);
    void setPeerLabel(const QString& label);
    void setEndLabel(const QString& label);

    QString statusText() const;
    QString endLabel() const;
    std::vector<SessionToolChip*> chips() const { return chips_; }
    SessionToolChip* chip(const std::string& key) const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    PvOnlineDot* dot_;
    PvText* status_;
    QScrollArea* scroll_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    PvText* peer_;
    PvDangerButton* end_;
    std::vector<SessionToolChip*> chips_;
};

}  // namespace pv
