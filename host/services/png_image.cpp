#include "host/services/png_image.h"

#include <QBuffer>
#include <QImage>

namespace pv {

std::optional<Bytes> encodePng(const QImage& image)
{
    if (image.isNull()) return std::nullopt;
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return std::nullopt;
    return Bytes(data.begin(), data.end());
}

}  // namespace pv
