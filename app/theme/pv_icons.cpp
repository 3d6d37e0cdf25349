/*
 * Resolves the icon font's family name once, builds a QFont for it at a pixel size, and draws
 * icons. paint() handles three cases: it draws nothing for none, draws the two outlined codes as
 * vector shapes on a 24-unit grid scaled to the requested size, and draws every other code as a
 * single glyph centred in the box. The family name is kept in a function-local static, so the font
 * file is loaded at most once, on the first call to font() or paint().
 */
#include "app/theme/pv_icons.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace pv::PvIcons {
namespace {

constexpr char kFontFile[] = "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf";

// The lambda runs only on the first call. If the family is already installed, its name is used.
// Otherwise the file is loaded and the family it reports is used. If loading fails (id below 0, or
// no family reported), the wanted name is still returned, so QFont falls back through normal
// family matching.
QString family()
{
    // Fontconfig normally lists the font; load the file directly where it does not.
    static const QString name = [] {
        const QString wanted = QStringLiteral("Material Icons");
        if (QFontDatabase::families().contains(wanted)) return wanted;
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(kFontFile));
        const QStringList loaded = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return loaded.isEmpty() ? wanted : loaded.first();
    }();
    return name;
}

// Outlined forms on the 24-unit Material grid.
void paintOutlined(QPainter& p, const QRectF& box, PvIconCode icon, qreal px, const QColor& color)
{
    // u converts grid units to pixels, and o puts grid point (12,12) on the box centre. Example:
    // px 48 gives u = 2, so the monitor outline spans 36 × 28 px, centred in box.
    const qreal u = px / 24.0;
    const QPointF o = box.center() - QPointF(12 * u, 12 * u);
    auto at = [&](qreal x, qreal y) { return o + QPointF(x * u, y * u); };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke is 2 grid units wide at every size, with mitred corners.
    QPen pen(color, 2 * u);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (icon == desktopWindowsOutlined) {
        // A monitor on a short neck and a foot.
        p.drawRoundedRect(QRectF(at(3, 3), at(21, 17)), 1 * u, 1 * u);
        // The neck and foot are filled with no pen, so a stroke cannot make them wider than their
        // grid rectangles.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRect(QRectF(at(10, 17), at(14, 19)));
        p.drawRect(QRectF(at(8, 19), at(16, 21)));
    } else {
        // A laptop: a screen over a wide base.
        p.drawRoundedRect(QRectF(at(5, 5), at(19, 16)), 0.8 * u, 0.8 * u);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(at(1, 18), at(23, 20)), 0.8 * u, 0.8 * u);
    }
    p.restore();
}

}  // namespace

QFont font(qreal px)
{
    QFont f(family());
    // The size is rounded to whole pixels and kept at 1 or more, since QFont does not accept a
    // pixel size of 0 or less. Example: px 0.3 gives 1, and px 20.6 gives 21.
    f.setPixelSize(qMax(1, qRound(px)));
    // Without merging, a code point the icon font lacks is not drawn from some other font.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

void paint(QPainter& p, const QRectF& box, PvIconCode icon, qreal px, const QColor& color)
{
    if (icon == none) return;
    // These two codes are intercepted before the font path, because they are control characters
    // rather than glyphs.
    if (icon == desktopWindowsOutlined || icon == computerOutlined) {
        paintOutlined(p, box, icon, px, color);
        return;
    }
    p.save();
    p.setFont(font(px));
    p.setPen(color);
    // A PvIconCode is one UTF-16 unit, so a single QChar holds the whole code point.
    p.drawText(box, Qt::AlignCenter, QString(QChar(icon)));
    p.restore();
}

}  // namespace pv::PvIcons
