#pragma once

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

class QStackedLayout;

namespace pv {

class PvTransformEffect;

// Shows one of its pages at a time; every page stays alive (an indexed stack). Changing the index
// fades the shown page out and down (90 ms, ease-in), switches, then fades the new one in while it
// slides up from 1.2 % of its height (260 ms, cubic ease-out). With reduced motion it switches at
// once. A change during a transition re-targets it. Main thread only.
class PvFadeThrough final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PvFadeThrough)
public:
    explicit PvFadeThrough(QWidget* parent = nullptr);

    // Takes ownership of the page. The first page added is shown.
    int addPage(QWidget* page);
    int count() const;
    QWidget* page(int index) const;

    // The index asked for last, and the one on screen (they differ only during a transition).
    int index() const { return target_; }
    int shownIndex() const;
    void setIndex(int index);

    bool isAnimatingForTests() const { return anim_.state() == QAbstractAnimation::Running; }

signals:
    void shownIndexChanged(int index);

private:
    void applyValue(qreal controller, bool forward);
    void runForward();
    void onFinished();

    QStackedLayout* stack_;
    QVariantAnimation anim_;
    QPointer<PvTransformEffect> effect_;
    int target_ = 0;
    bool reversing_ = false;
    qreal value_ = 1;  // the controller: 1 fully shown
};

}  // namespace pv
