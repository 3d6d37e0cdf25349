#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

namespace pv {

// Makes a widget pop in the first time it appears: it fades in and scales from 0.96 to 1 over
// 220 ms with cubic ease-out. With reduced motion it is shown unchanged. Lives as the widget's
// child; the widget must not carry another graphics effect while it pops in.
class PvPopIn final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PvPopIn)
public:
    static PvPopIn* attach(QWidget* target);

    bool hasPlayed() const { return played_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    explicit PvPopIn(QWidget* target);
    void play();

    QPointer<QWidget> target_;
    bool played_ = false;
};

}  // namespace pv
