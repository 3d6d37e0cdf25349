// Qt before Xlib: Xlib's macros (None, Bool, Status) break Qt headers included after them.
#include <QImage>

#include "app/engine/debug_log.h"
#include "host/services/damage_frame_source_x11.h"
#include "host/services/png_image.h"
#include "host/services/x11_backends.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>

namespace pv {
namespace {

// One colour channel of a pixel, scaled to 8 bits.
int channel(unsigned long pixel, unsigned long mask)
{
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

QImage toQImage(XImage* image)
{
    const bool native = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xff0000 &&
                        image->green_mask == 0xff00 && image->blue_mask == 0xff;
    if (native) {
        // Copied: the pixels belong to the XImage.
        return QImage(reinterpret_cast<const uchar*>(image->data), image->width, image->height, image->bytes_per_line,
                      QImage::Format_RGB32)
            .copy();
    }
    QImage out(image->width, image->height, QImage::Format_RGB32);
    for (int y = 0; y < image->height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < image->width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            line[x] = qRgb(channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask));
        }
    }
    return out;
}

class X11ScreenBackend final : public ScreenBackend {
public:
    explicit X11ScreenBackend(std::shared_ptr<X11Display> display) : x_(std::move(display))
    {
        Display* d = x_->get();
        int event = 0, error = 0;
        int major = 1, minor = 5;
        // Monitors need RandR 1.5; the version must be agreed before other requests.
        hasRandr_ = d && XRRQueryExtension(d, &event, &error) && XRRQueryVersion(d, &major, &minor) &&
                    (major > 1 || minor >= 5);
        hasShm_ = d && XShmQueryExtension(d);
    }

    std::vector<ScreenRect> monitors() override
    {
        std::vector<ScreenRect> out;
        if (!hasRandr_) return out;
        int count = 0;
        XRRMonitorInfo* info = XRRGetMonitors(x_->get(), x_->root(), True, &count);
        for (int i = 0; i < count; ++i) out.push_back({info[i].x, info[i].y, info[i].width, info[i].height});
        if (info) XRRFreeMonitors(info);
        return out;
    }

    // As the capture names them: the monitors' XRandR names; the whole screen when there are none.
    std::vector<DesktopSource> desktopSources() override
    {
        Display* d = x_->get();
        if (!d) throw RtcError("no X display");
        std::vector<DesktopSource> out;
        int count = 0;
        XRRMonitorInfo* info = hasRandr_ ? XRRGetMonitors(d, x_->root(), True, &count) : nullptr;
        for (int i = 0; info && i < count; ++i) {
            char* name = XGetAtomName(d, info[i].name);
            out.push_back({"screen:" + std::to_string(i), name ? name : "Screen " + std::to_string(i + 1), info[i].x,
                           info[i].y, info[i].width, info[i].height});
            if (name) XFree(name);
        }
        if (info) XRRFreeMonitors(info);
        if (out.empty()) {
            const ScreenRect whole = wholeScreen();
            out.push_back({"screen:0", "Screen 1", 0, 0, whole.width, whole.height});
        }
        return out;
    }

    std::unique_ptr<ScreenFrameSource> openFrameSource(const DesktopSource& source, double maxFramesPerSecond) override
    {
        Display* d = x_->get();
        if (!d) return nullptr;
        return createX11DamageFrameSource(DisplayString(d), source, maxFramesPerSecond);
    }

    ScreenRect wholeScreen() override
    {
        Display* d = x_->get();
        if (!d) return {};
        return {0, 0, DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    }

    std::optional<Bytes> capturePng(const ScreenRect& rect) override
    {
        const QImage image = capture(rect);
        if (image.isNull()) return std::nullopt;
        return encodePng(image);
    }

    bool canCapture() override { return !capture({0, 0, 1, 1}).isNull(); }

private:
    // The part of rect inside the root window, as an image; null when nothing could be read.
    QImage capture(const ScreenRect& rect)
    {
        const ScreenRect whole = wholeScreen();
        const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
        const int right = std::min(rect.left + rect.width, whole.width);
        const int bottom = std::min(rect.top + rect.height, whole.height);
        if (right <= left || bottom <= top) return {};
        const ScreenRect r{left, top, right - left, bottom - top};
        if (hasShm_) {
            QImage image = captureShared(r);
            if (!image.isNull()) return image;
        }
        QImage image;
        x_->checked("screen capture", [&] {
            XImage* xi = XGetImage(x_->get(), x_->root(), r.left, r.top, static_cast<unsigned>(r.width),
                                   static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
            if (!xi) return;
            image = toQImage(xi);
            XDestroyImage(xi);
        });
        return image;
    }

    // Through a shared-memory segment made for this one capture.
    QImage captureShared(const ScreenRect& r)
    {
        Display* d = x_->get();
        const int screen = DefaultScreen(d);
        XShmSegmentInfo shm{};
        XImage* xi =
            XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)), ZPixmap,
                            nullptr, &shm, static_cast<unsigned>(r.width), static_cast<unsigned>(r.height));
        if (!xi) return {};
        QImage image;
        shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(xi->bytes_per_line) * static_cast<size_t>(xi->height),
                           IPC_CREAT | 0600);
        if (shm.shmid >= 0) {
            void* addr = shmat(shm.shmid, nullptr, 0);
            if (addr != reinterpret_cast<void*>(-1)) {
                shm.shmaddr = xi->data = static_cast<char*>(addr);
                shm.readOnly = False;
                bool attached = false;
                const bool ok = x_->checked("screen capture (shared memory)", [&] {
                    attached = XShmAttach(d, &shm);
                    if (attached) XShmGetImage(d, x_->root(), xi, r.left, r.top, AllPlanes);
                });
                if (ok && attached) image = toQImage(xi);
                if (attached) {
                    XShmDetach(d, &shm);
                    XSync(d, False);
                }
                shmdt(addr);
            }
            shmctl(shm.shmid, IPC_RMID, nullptr);
        }
        xi->data = nullptr;  // the segment is not XDestroyImage's to free
        XDestroyImage(xi);
        return image;
    }

    std::shared_ptr<X11Display> x_;
    bool hasRandr_ = false;
    bool hasShm_ = false;
};

}  // namespace

std::unique_ptr<ScreenBackend> createX11ScreenBackend(std::shared_ptr<X11Display> display)
{
    return std::make_unique<X11ScreenBackend>(std::move(display));
}

}  // namespace pv
