#pragma once

#include <QPointer>
#include <QVariant>
#include <QVariantAnimation>
#include <QWidget>

namespace pv {

class PvTransformEffect;

// A modal layer over a whole window: a navy barrier at 45 % opacity and one content widget
// centred on it. It enters over 220 ms (at once with reduced motion) by fading and scaling the
// content from 0.96 to 1 with cubic ease-out, and leaves the same way with ease-in.
//
// A dismissible route closes on a barrier click or Escape with a null result. close() sets the
// result; finished(result) is emitted exactly once, also when the route is destroyed before it
// closed (then with a null result). The route deletes itself once it has left. It is a child of
// the host window and takes ownership of the content.
class PvModalRoute final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PvModalRoute)
public:
    enum class Placement {
        dialog,  // the content at its size hint, at least 40 × 24 pixels from the window's edges
        sheet,   // the content centred with 24 pixels of padding, at most 420 wide, lifted by the keyboard
    };

    PvModalRoute(QWidget* window, QWidget* content, bool barrierDismissible, Placement placement);
    ~PvModalRoute() override;

    QWidget* content() const { return content_; }
    bool isBarrierDismissible() const { return dismissible_; }
    bool isClosing() const { return closing_; }

    void close(const QVariant& result = {});
    // The height of an on-screen keyboard to lift a sheet above (animated over 120 ms).
    void setKeyboardInset(int px);
    int keyboardInset() const { return keyboardTarget_; }

signals:
    void finished(const QVariant& result);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void place();
    void animate(bool in);
    void apply(qreal value, bool in);
    void done();

    QPointer<QWidget> window_;
    QWidget* content_;
    PvTransformEffect* effect_;
    bool dismissible_;
    Placement placement_;
    bool closing_ = false;
    bool emitted_ = false;
    QVariant result_;
    qreal barrier_ = 0;  // 0 to 1 of the barrier's opacity
    QVariantAnimation anim_;
    QVariantAnimation keyboard_;
    int keyboardTarget_ = 0;
    QPointer<QWidget> previousFocus_;
};

// The route around a widget, if it is inside one.
PvModalRoute* pvRouteOf(const QWidget* inside);

}  // namespace pv
