/*
 * Shows queued snack messages one at a time over a host widget. show() enqueues a message and
 * starts showNext() only when no bar is up. showNext() builds a navy bar with wrapped text, places
 * it, optionally animates it in, and starts a clock timer. When the timer fires, dismiss() removes
 * the bar and calls showNext() for the next message. A resize filter on the host keeps the bar
 * placed.
 */
#include "app/ui/widgets/pv_snack_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include "app/engine/clock.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_cubic.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_transform_effect.h"
#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {
namespace {

constexpr int kSide = 15;
constexpr int kBottom = 10;

// The bar's own painting: a navy rounded rectangle with radius 8; the text sits in it through a
// layout.
class SnackBar final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(PvColors::navy);
        p.drawRoundedRect(rect(), 8, 8);
    }
};

}  // namespace

PvSnackHost::PvSnackHost(QWidget* host, Clock& clock) : QObject(host), host_(host), clock_(clock)
{
    host->installEventFilter(this);
}

PvSnackHost::~PvSnackHost() = default;

PvSnackHost* PvSnackHost::of(const QWidget* w)
{
    // The search walks up from `w` and checks only direct children at each level. A host therefore
    // belongs to the widget it was created on.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (auto* host = p->findChild<PvSnackHost*>(QString(), Qt::FindDirectChildrenOnly)) return host;
    return nullptr;
}

void PvSnackHost::show(const QString& message)
{
    queue_.enqueue(message);
    // While a bar is up, the message just waits; dismiss() will reach it through showNext().
    if (!bar_) showNext();
}

QString PvSnackHost::currentMessage() const { return bar_ && text_ ? text_->text() : QString(); }

QWidget* PvSnackHost::barForTests() const { return bar_; }

void PvSnackHost::showNext()
{
    // An empty queue ends the chain started by dismiss(). A destroyed host also stops it, and then
    // the queue stays unshown.
    if (queue_.isEmpty() || !host_) return;
    auto* bar = new SnackBar(host_);
    // A message only: a click meant for what lies under it (a text field) must still get there.
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar_ = bar;
    text_ = new PvText(queue_.dequeue(), {PvTypography::inter(14), 0, PvTone::text}, bar);
    text_->setColor(PvColors::onColor);
    text_->setWordWrap(true);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(text_);
    // The bar is placed before it is shown, so it never appears at a default position.
    place();
    bar->show();
    // Raised so the bar floats above the host's other children.
    bar->raise();
    if (!PvMotion::reduced(host_)) {
        auto* effect = new PvTransformEffect(bar);
        bar->setGraphicsEffect(effect);
        auto* anim = new QVariantAnimation(bar);
        anim->setDuration(static_cast<int>(PvMotion::snack.count()));
        anim->setStartValue(0.0);
        anim->setEndValue(1.0);
        connect(anim, &QVariantAnimation::valueChanged, effect, [effect](const QVariant& v) {
            const qreal c = PvCubic::easeOutCubic.transform(v.toReal());
            effect->setOpacity(c);
            effect->setOffset(QPointF(0, (1 - c) * 12));
        });
        // Once the slide-in ends, the effect is removed and the bar paints directly.
        connect(anim, &QVariantAnimation::finished, bar, [bar] { bar->setGraphicsEffect(nullptr); });
        // Opacity is set to 0 before start() so the bar is not drawn once at full strength before
        // the first frame.
        effect->setOpacity(0);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Replacing timer_ ties the new dismiss to this bar only.
    timer_ = clock_.singleShot(kShowTime, this, [this] { dismiss(); });
}

void PvSnackHost::dismiss()
{
    // The timer is reset first, so a dismiss from any path cannot fire again for the next bar.
    timer_.reset();
    if (bar_) {
        bar_->hide();
        bar_->deleteLater();
    }
    bar_ = nullptr;
    text_ = nullptr;
    // Chaining here shows the next queued message as soon as the current one leaves.
    showNext();
}

void PvSnackHost::place()
{
    if (!bar_ || !host_) return;
    const int w = std::max(0, host_->width() - 2 * kSide);
    // The bar's layout gives a wrapped height for the width. For a 400 px host, w = 370 and a 48
    // px bar sits at y = height − 58.
    const int h = bar_->heightForWidth(w) > 0 ? bar_->heightForWidth(w) : bar_->sizeHint().height();
    bar_->setGeometry(kSide, host_->height() - kBottom - h, w, h);
}

bool PvSnackHost::eventFilter(QObject* watched, QEvent* e)
{
    // Follows host resizes, so the bar keeps its side and bottom margins.
    if (watched == host_ && e->type() == QEvent::Resize) place();
    return false;
}

void showPvSnack(const QWidget* context, const QString& message)
{
    if (PvSnackHost* host = PvSnackHost::of(context)) host->show(message);
}

}  // namespace pv
