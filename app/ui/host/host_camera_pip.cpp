/*
 * Floats the controller's camera picture over the host's shell. The engine's camera renderer
 * drives it: each new frame repaints, while frame-size and session changes call refresh. refresh
 * decides visibility, updates the caption and places the picture. The widget also filters its
 * parent's events, so a parent resize runs refresh and the picture is clamped back inside.
 * Dragging stores an unclamped offset, and refresh clamps it on each use. If the parent shrinks
 * and grows again, the picture moves back toward where it was dropped.
 */
#include "app/ui/host/host_camera_pip.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/l10n/l10n_binding.h"
#include "app/services/session/session_engine.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_typography.h"
#include "app/ui/host/host_presence_texts.h"
#include "app/ui/widgets/pv_button.h"
#include "app/ui/widgets/pv_pop_in.h"

#include <algorithm>

namespace pv {

HostCameraPip::HostCameraPip(SessionEngine* engine, QWidget* parent) : QWidget(parent), engine_(engine)
{
    setObjectName(QStringLiteral("hostCameraPip"));
    // The fixed size is set first because the close button is placed from width().
    setFixedSize(pictureSize);
    setCursor(Qt::OpenHandCursor);
    auto* close = new PvButton(PvButton::Variant::filled, {}, [this] { dismiss(); }, this);
    close->setIconCode(PvIcons::close);
    close->setCompact(true);
    close->setColor(PvColors::withOpacity(PvColors::stage, 0.6));
    close->setFixedSize(28, 28);
    // The 28-pixel button at x = 176 − 32 = 144 leaves 4 pixels to the right edge and 4 to the
    // top.
    close->move(width() - 32, 4);
    close_ = close;
    onLanguageChange(this, [this] {
        close_->setAccessibleName(tr2(this, "Fermer", "Close"));
        refresh();
    });
    if (engine_) {
        VideoRenderer& camera = engine_->cameraRenderer();
        connect(&camera, &VideoRenderer::frameChanged, this, qOverload<>(&QWidget::update));
        connect(&camera, &VideoRenderer::frameSizeChanged, this, &HostCameraPip::refresh);
        connect(engine_, &SessionEngine::changed, this, &HostCameraPip::refresh);
    }
    // eventFilter depends on this to notice parent resizes.
    if (parent) parent->installEventFilter(this);
    // Starting hidden makes the first frame with video go through show, raise and the pop-in
    // animation.
    hide();
    refresh();
}

void HostCameraPip::dismiss()
{
    dismissed_ = true;
    refresh();
}

void HostCameraPip::refresh()
{
    if (!engine_) {
        hide();
        return;
    }
    const bool video = engine_->cameraRenderer().hasVideo();
    // A camera that stops clears the user's close: the next one shows again.
    if (!video) dismissed_ = false;
    const RemotePeer& peer = engine_->state().remote;
    const QString name = peer.name.empty() ? hostPeerFormattedId(peer) : QString::fromStdString(peer.name);
    caption_ = tr2(this, QStringLiteral("Caméra de ") + name, name + QStringLiteral("'s camera"));
    const bool shown = video && !dismissed_;
    if (parentWidget()) {
        const QSize area = parentWidget()->size();
        // With no drag yet, the default is top right with a 16-pixel margin: for an 800 × 600
        // parent, x = 800 − 176 − 16 = 608 and y = 16.
        const QPoint wanted = offset_.value_or(QPoint(area.width() - pictureSize.width() - 16, 16));
        // The upper bound is floored at 0, so a parent smaller than the picture pins it at 0
        // instead of giving std::clamp a high bound below its low bound.
        move(std::clamp(wanted.x(), 0, std::max(0, area.width() - pictureSize.width())),
             std::clamp(wanted.y(), 0, std::max(0, area.height() - pictureSize.height())));
    }
    // Only the hidden-to-shown change raises the picture and attaches the pop-in; later refreshes
    // while visible just move and repaint it.
    if (shown && !isVisible()) {
        show();
        raise();
        PvPopIn::attach(this);
    } else if (!shown) {
        hide();
    }
    hadVideo_ = video;
    update();
}

bool HostCameraPip::eventFilter(QObject* watched, QEvent* e)
{
    // The base result is returned, so the parent's events are still delivered.
    if (watched == parentWidget() && e->type() == QEvent::Resize) refresh();
    return QWidget::eventFilter(watched, e);
}

void HostCameraPip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    p.setClipPath(clip);
    p.fillRect(rect(), PvColors::stage);
    if (engine_) {
        const QImage frame = engine_->cameraRenderer().frame();
        if (!frame.isNull()) {
            // Covering the card, mirrored like a mirror.
            const QSizeF scaled = QSizeF(frame.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
            p.save();
            // The painter is flipped around the vertical centre line. The draw rectangle is
            // centred, so it lands in the same place flipped. For a 1280 × 720 frame, covering 176
            // × 132 scales it to about 234.7 × 132 at x ≈ −29.3, cropping both sides equally.
            p.translate(width(), 0);
            p.scale(-1, 1);
            p.drawImage(QRectF(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled), frame);
            p.restore();
        }
    }
    // The caption sits in a 24-pixel band at the bottom and is elided to the width minus its two
    // 8-pixel insets.
    const QRectF band(0, height() - 24, width(), 24);
    p.fillRect(band, PvColors::withOpacity(PvColors::stage, 0.55));
    p.setPen(PvColors::onColor);
    p.setFont(PvTypography::inter(11, 500));
    p.drawText(band.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(caption_, Qt::ElideRight, width() - 16));
}

void HostCameraPip::mousePressEvent(QMouseEvent* e)
{
    // Stores the cursor's global position minus the widget's position, so a later global position
    // minus this gives the new top left.
    if (e->button() == Qt::LeftButton) drag_ = e->globalPosition().toPoint() - pos();
}

void HostCameraPip::mouseMoveEvent(QMouseEvent* e)
{
    if (!drag_) return;
    // The offset stays unclamped; refresh clamps only the actual move.
    offset_ = e->globalPosition().toPoint() - *drag_;
    refresh();
}

// Releasing any button ends the drag.
void HostCameraPip::mouseReleaseEvent(QMouseEvent*) { drag_.reset(); }

}  // namespace pv
