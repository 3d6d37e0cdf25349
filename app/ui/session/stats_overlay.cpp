/*
 * Shows live session figures as four text lines in a translucent box over the remote view.
 * setStats rebuilds the lines through linesFor, and it resizes and repaints only when the text has
 * changed. sizeHint and paintEvent both derive from the same lines and font, so adjustSize makes
 * the widget fit the text.
 */
#include "app/ui/session/stats_overlay.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app/l10n/l10n.h"
#include "app/services/session/session_stats.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_formatters.h"

namespace pv {
namespace {
constexpr int kPad = 8;
QFont lineFont() { return PvTypography::inter(10, 500); }
}  // namespace

StatsOverlay::StatsOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statsOverlay"));
    // Mouse events pass through to the widget below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QStringList StatsOverlay::linesFor(const L10n& l, const SessionStats& s, std::chrono::microseconds elapsed)
{
    // An empty codec name is shown as "...".
    const QString codec = s.codec.empty() ? QStringLiteral("...") : QString::fromStdString(s.codec);
    // For example, 1920, 1080 and 30 give "1920 x 1080, 30 fps", and a kbps of 2500 gives "2.5
    // Mbit/s, " followed by the codec, with one decimal.
    return {
        QString::number(s.width) + QStringLiteral(" x ") + QString::number(s.height) + QStringLiteral(", ") +
            QString::number(s.fps) + l.pick(QStringLiteral(" i/s"), QStringLiteral(" fps")),
        QString::number(static_cast<double>(s.kbps) / 1000.0, 'f', 1) + QStringLiteral(" Mbit/s, ") + codec,
        l.pick(QStringLiteral("Chiffré de bout en bout"), QStringLiteral("End-to-end encrypted")),
        durationLabel(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed)),
    };
}

void StatsOverlay::setStats(const SessionStats& stats, std::chrono::microseconds elapsed)
{
    const QStringList next = linesFor(L10n::of(this), stats, elapsed);
    // Identical lines are skipped, which avoids a relayout and repaint on every stats update that
    // changes nothing visible.
    if (next == lines_) return;
    lines_ = next;
    adjustSize();
    update();
}

QSize StatsOverlay::sizeHint() const
{
    const QFontMetricsF fm(lineFont());
    qreal w = 0;
    for (const QString& l : lines_) w = std::max(w, fm.horizontalAdvance(l));
    // The width is the widest line plus 8 px of padding on each side. The height is one font line
    // per entry plus the same padding.
    return {qCeil(w) + 2 * kPad, qCeil(fm.height() * lines_.size()) + 2 * kPad};
}

void StatsOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(PvColors::withOpacity(PvColors::stage, 0.7));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setFont(lineFont());
    p.setPen(PvColors::onColor);
    const qreal step = QFontMetricsF(lineFont()).height();
    for (int i = 0; i < lines_.size(); ++i)
        p.drawText(QRectF(kPad, kPad + i * step, width() - 2 * kPad, step), Qt::AlignLeft | Qt::AlignVCenter, lines_[i]);
}

}  // namespace pv
