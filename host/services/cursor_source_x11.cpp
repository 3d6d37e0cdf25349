// Qt before Xlib: Xlib's macros (None, Bool, Status) break Qt headers included after them.
#include <QImage>

#include "host/services/png_image.h"
#include "host/services/x11_backends.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace pv {
namespace {

// Reads the pointer shape through the XFixes extension over a shared display connection.
// available_ is settled once, at construction, and while it is false every call returns nullopt.
class X11CursorSource final : public CursorSource {
public:
    explicit X11CursorSource(std::shared_ptr<X11Display> display) : x_(std::move(display))
    {
        int event = 0, error = 0;
        // The version asked for; the server writes back the version it agreed to, and a major
        // version below 2 leaves the source unavailable.
        int major = 4, minor = 0;
        // The server answers XFixes requests only after the version is agreed.
        available_ = x_->get() && XFixesQueryExtension(x_->get(), &event, &error) &&
                     XFixesQueryVersion(x_->get(), &major, &minor) && major >= 2;
    }

    std::optional<Shape> changedShape(std::int64_t since) override
    {
        if (!available_) return std::nullopt;
        XFixesCursorImage* c = XFixesGetCursorImage(x_->get());
        if (!c) return std::nullopt;
        std::optional<Shape> out;
        // A serial equal to since means the caller has this shape already, and a zero-sized image
        // is not encoded; both cases return nullopt.
        if (static_cast<std::int64_t>(c->cursor_serial) != since && c->width > 0 && c->height > 0) {
            // Each pixel is 32-bit premultiplied ARGB held in an unsigned long.
            QImage image(c->width, c->height, QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < c->height; ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < c->width; ++x)
                    line[x] = static_cast<QRgb>(c->pixels[static_cast<std::size_t>(y) * c->width + x]);
            }
            // If PNG encoding fails, out stays empty, so the caller can ask again later with the
            // same since.
            if (std::optional<Bytes> png = encodePng(image)) {
                out = Shape{static_cast<std::int64_t>(c->cursor_serial),
                            c->width,
                            c->height,
                            c->xhot,
                            c->yhot,
                            std::move(*png)};
            }
        }
        // The cursor image is freed on every path once it has been read, including when no shape
        // is returned.
        XFree(c);
        return out;
    }

private:
    std::shared_ptr<X11Display> x_;
    bool available_ = false;
};

}  // namespace

// The display connection is shared, so it stays open for as long as this source holds it.
std::unique_ptr<CursorSource> createX11CursorSource(std::shared_ptr<X11Display> display)
{
    return std::make_unique<X11CursorSource>(std::move(display));
}

}  // namespace pv
