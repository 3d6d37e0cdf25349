/*
 * Runs a modal layer over a host window. The constructor reparents the content, attaches a
 * transform effect, watches window and content for resizes and layout requests, and starts the
 * entry animation. close() stores the result, emits finished once and plays the exit. When the
 * exit ends, done() hides the layer, returns focus and schedules deletion. place() sizes the
 * content for dialog or sheet and reruns on each resize, layout request and keyboard step.
 */
#include "app/ui/widgets/pv_modal_route.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include "app/l10n/l10n_binding.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_cubic.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_transform_effect.h"

namespace pv {
namespace {

constexpr int kSheetPadding = 24;
constexpr int kSheetMaxWidth = 420;

}  // namespace

PvModalRoute::PvModalRoute(QWidget* window, QWidget* content, bool barrierDismissible, Placement placement)
    : QWidget(window),
      window_(window),
      content_(content),
      effect_(new PvTransformEffect(content)),
      dismissible_(barrierDismissible),
      placement_(placement),
      previousFocus_(QApplication::focusWidget())
{
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    onLanguageChange(this, [this] { setAccessibleName(tr2(this, "Ignorer", "Dismiss")); });
    content_->setParent(this);
    content_->setGraphicsEffect(effect_);
    window->installEventFilter(this);
    content_->installEventFilter(this);
    keyboard_.setDuration(static_cast<int>(PvMotion::fast.count()));
    keyboard_.setStartValue(0);
    keyboard_.setEndValue(0);
    connect(&keyboard_, &QVariantAnimation::valueChanged, this, &PvModalRoute::place);
    // Only sheets follow the on-screen keyboard; a hidden input method gives an inset of 0.
    if (placement_ == Placement::sheet) {
        QInputMethod* im = QGuiApplication::inputMethod();
        connect(im, &QInputMethod::keyboardRectangleChanged, this,
                [this, im] { setKeyboardInset(im->isVisible() ? qRound(im->keyboardRectangle().height()) : 0); });
    }
    // !closing_ picks the entry or the exit curve for each step.
    connect(&anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { apply(v.toReal(), !closing_); });
    // On exit the route deletes itself; on entry the effect is switched off so the settled content
    // renders without it.
    connect(&anim_, &QVariantAnimation::finished, this, [this] {
        if (closing_) done();
        else effect_->setEnabled(false);
    });
    setGeometry(window->rect());
    place();
    show();
    raise();
    content_->show();
    content_->setFocus();
    animate(true);
}

PvModalRoute::~PvModalRoute()
{
    if (!emitted_) {
        emitted_ = true;
        emit finished(QVariant());
    }
}

void PvModalRoute::close(const QVariant& result)
{
    // Later calls are ignored, so only the first result counts.
    if (closing_) return;
    closing_ = true;
    result_ = result;
    if (!emitted_) {
        emitted_ = true;
        emit finished(result_);
    }
    animate(false);
}

void PvModalRoute::setKeyboardInset(int px)
{
    keyboardTarget_ = std::max(0, px);
    keyboard_.stop();
    // Starting from the current value lets a new inset retarget mid-animation without a jump;
    // before any run it starts from 0.
    keyboard_.setStartValue(keyboard_.currentValue().isValid() ? keyboard_.currentValue() : QVariant(0));
    keyboard_.setEndValue(keyboardTarget_);
    if (PvMotion::reduced(this)) keyboard_.setCurrentTime(keyboard_.duration());
    else keyboard_.start();
    place();
}

void PvModalRoute::animate(bool in)
{
    anim_.stop();
    effect_->setEnabled(true);
    // Reduced motion applies the final state at once: shown on entry, or finished and deleted on
    // exit.
    if (PvMotion::reduced(this)) {
        apply(1.0, in);
        if (!in) done();
        else effect_->setEnabled(false);
        return;
    }
    anim_.setDuration(static_cast<int>(PvMotion::popIn.count()));
    anim_.setStartValue(0.0);
    anim_.setEndValue(1.0);
    // The start frame is applied before start() so the first painted frame already shows it.
    apply(0.0, in);
    anim_.start();
}

void PvModalRoute::apply(qreal t, bool in)
{
    // t runs 0 → 1 in both directions; leaving plays the curve backwards with ease-in.
    const qreal v = in ? PvCubic::easeOutCubic.transform(t) : 1.0 - PvCubic::easeIn.transform(t);
    barrier_ = v;
    effect_->setOpacity(v);
    // Scale runs from 0.96 to 1; at v = 0.5 it is 0.98.
    effect_->setScale(0.96 + 0.04 * v);
    update();
}

void PvModalRoute::done()
{
    hide();
    if (window_) window_->removeEventFilter(this);
    if (previousFocus_) previousFocus_->setFocus();
    deleteLater();
}

void PvModalRoute::place()
{
    if (!window_) return;
    setGeometry(window_->rect());
    const QRect area = rect();
    if (placement_ == Placement::dialog) {
        // Example: an 800 × 600 window gives a 720 × 552 room at (40, 24); a 1000 × 300 hint is
        // bounded to 720 × 300, and the minimum hint, itself capped to the room, can only enlarge
        // it.
        const QRect room = area.adjusted(40, 24, -40, -24);
        QSize size = content_->sizeHint().boundedTo(room.size());
        if (content_->hasHeightForWidth()) size.setHeight(std::min(content_->heightForWidth(size.width()), room.height()));
        size = size.expandedTo(content_->minimumSizeHint().boundedTo(room.size()));
        content_->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, room));
        return;
    }
    const int lift = keyboard_.currentValue().isValid() ? keyboard_.currentValue().toInt() : 0;
    // The lift shrinks the room only from below, so the centred sheet rises by half the lift.
    const QRect room = area.adjusted(kSheetPadding, kSheetPadding, -kSheetPadding, -kSheetPadding - lift);
    const int w = std::min(kSheetMaxWidth, room.width());
    int h = content_->hasHeightForWidth() ? content_->heightForWidth(w) : content_->sizeHint().height();
    h = std::min(h, room.height());
    content_->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, QSize(w, h), room));
}

bool PvModalRoute::event(QEvent* e)
{
    if (e->type() == QEvent::LayoutRequest) place();
    return QWidget::event(e);
}

void PvModalRoute::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), PvColors::withOpacity(PvColors::navy, 0.45 * barrier_));
}

void PvModalRoute::mousePressEvent(QMouseEvent* e)
{
    if (dismissible_ && !content_->geometry().contains(e->position().toPoint())) close();
    // Clicks on the layer are always accepted, dismissible or not, so they never reach widgets
    // underneath.
    e->accept();
}

void PvModalRoute::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape && dismissible_) close();
    e->accept();
}

bool PvModalRoute::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == window_ && e->type() == QEvent::Resize) place();
    if (watched == content_ && e->type() == QEvent::LayoutRequest) place();
    // Returning false lets the watched widgets handle these events as usual.
    return false;
}

PvModalRoute* pvRouteOf(const QWidget* inside)
{
    // Walks parents upward starting with inside itself.
    for (QWidget* w = const_cast<QWidget*>(inside); w; w = w->parentWidget())
        if (auto* route = qobject_cast<PvModalRoute*>(w)) return route;
    return nullptr;
}

}  // namespace pv
