#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace pv {

// The page transition: a page fades in and scales from 0.98 to 1 over the route's time, through
// the interval 0–0.93 with cubic ease-out; going back it uses the interval 0.33–1 with ease-in.
struct PvFadeScaleTransition {
    // The curved value (opacity; scale = 0.98 + 0.02 × value) at route progress t (0 to 1).
    static qreal value(qreal t, bool reverse);
};

// A stack of full-size pages (what a screen pushes a full-screen page onto). push() brings a page in
// with PvFadeScaleTransition over 300 ms, pop() takes the top one out and deletes it; with reduced
// motion both happen at once. Pages below the top are hidden once the top one is fully in.
// Main thread only; the stack owns its pages.
class PvPageStack final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PvPageStack)
public:
    explicit PvPageStack(QWidget* parent = nullptr);

    void push(QWidget* page);
    // Removes the top page (not the last one). Returns false when there is only one page.
    bool pop();
    int depth() const { return static_cast<int>(pages_.size()); }
    QWidget* top() const { return pages_.isEmpty() ? nullptr : pages_.last().data(); }

signals:
    void pushed(QWidget* page);
    void popped();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void animate(QWidget* page, bool reverse);

    QList<QPointer<QWidget>> pages_;
};

}  // namespace pv
