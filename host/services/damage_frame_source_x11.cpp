#include "host/services/damage_frame_source_x11.h"

#include "app/engine/debug_log.h"
#include "app/services/webrtc/capture_pacer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace pv {
namespace {

std::int64_t monotonicUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool intersects(const XRectangle& r, const DesktopSource& a)
{
    return r.x < a.x + a.width && a.x < r.x + r.width && r.y < a.y + a.height && a.y < r.y + r.height;
}

class X11DamageFrameSource final : public ScreenFrameSource {
public:
    X11DamageFrameSource(Display* display, const DesktopSource& area, double fps, int damageEvent)
        : d_(display), area_(area), pacer_(fps), damageEvent_(damageEvent)
    {
    }
    ~X11DamageFrameSource() override
    {
        stop();
        release();
        XCloseDisplay(d_);
    }

    // Sets up the shared image and the damage report; false (logged) when the server refuses.
    bool prepare()
    {
        const int screen = DefaultScreen(d_);
        Visual* visual = DefaultVisual(d_, screen);
        image_ = XShmCreateImage(d_, visual, static_cast<unsigned>(DefaultDepth(d_, screen)), ZPixmap, nullptr, &shm_,
                                 static_cast<unsigned>(area_.width), static_cast<unsigned>(area_.height));
        if (!image_ || image_->bits_per_pixel != 32 || image_->byte_order != LSBFirst ||
            image_->red_mask != 0xff0000 || image_->blue_mask != 0xff) {
            debugLog("screen changes: no 32-bit true-colour image, capturing at a fixed rate");
            return false;
        }
        shm_.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image_->bytes_per_line) * image_->height, IPC_CREAT | 0600);
        if (shm_.shmid < 0) return false;
        shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
        // Marked for removal now: it goes when both sides detach, even if this process dies.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        if (shm_.shmaddr == reinterpret_cast<char*>(-1)) {
            shm_.shmaddr = image_->data = nullptr;
            return false;
        }
        shm_.readOnly = False;
        if (!XShmAttach(d_, &shm_)) return false;
        attached_ = true;
        damage_ = XDamageCreate(d_, DefaultRootWindow(d_), XDamageReportNonEmpty);
        parts_ = XFixesCreateRegion(d_, nullptr, 0);
        XSync(d_, False);
        return true;
    }

    void start(Sink sink) override
    {
        sink_ = std::move(sink);
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }

    void stop() override
    {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }

private:
    void run()
    {
        const int fd = ConnectionNumber(d_);
        while (running_) {
            readChanges();
            const std::int64_t now = monotonicUs();
            if (pacer_.due(now)) {
                capture();
                pacer_.captured(now);
                continue;
            }
            // Wake for the X connection or when the next picture is due; a tenth of a second at most,
            // so stop() is seen.
            const std::int64_t waitMs = std::clamp<std::int64_t>((pacer_.dueAt() - now + 999) / 1000, 0, 100);
            if (XPending(d_) == 0) {
                pollfd p{fd, POLLIN, 0};
                poll(&p, 1, static_cast<int>(waitMs));
            }
        }
    }

    void readChanges()
    {
        while (XPending(d_) > 0) {
            XEvent event;
            XNextEvent(d_, &event);
            if (event.type != damageEvent_ + XDamageNotify) continue;
            // Takes the damage so far; a later drawing reports again.
            XDamageSubtract(d_, damage_, None, parts_);
            int count = 0;
            XRectangle* rects = XFixesFetchRegion(d_, parts_, &count);
            for (int i = 0; i < count; ++i) {
                if (intersects(rects[i], area_)) {
                    pacer_.changed(monotonicUs());
                    break;
                }
            }
            if (rects) XFree(rects);
        }
    }

    void capture()
    {
        if (!XShmGetImage(d_, DefaultRootWindow(d_), image_, area_.x, area_.y, AllPlanes)) return;
        sink_(ScreenFrame{reinterpret_cast<const std::uint8_t*>(image_->data), image_->width, image_->height,
                          image_->bytes_per_line});
    }

    void release()
    {
        if (parts_) XFixesDestroyRegion(d_, parts_);
        if (damage_) XDamageDestroy(d_, damage_);
        if (attached_) XShmDetach(d_, &shm_);
        if (image_) XDestroyImage(image_);  // not the shared memory: detached below
        if (shm_.shmaddr) shmdt(shm_.shmaddr);
        XSync(d_, False);
    }

    Display* d_;
    DesktopSource area_;
    CapturePacer pacer_;
    int damageEvent_;
    XShmSegmentInfo shm_{};
    XImage* image_ = nullptr;
    bool attached_ = false;
    Damage damage_ = 0;
    XserverRegion parts_ = 0;
    Sink sink_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<ScreenFrameSource> createX11DamageFrameSource(const std::string& displayName,
                                                              const DesktopSource& area, double maxFramesPerSecond)
{
    if (area.width <= 0 || area.height <= 0) return nullptr;
    Display* d = XOpenDisplay(displayName.c_str());
    if (!d) return nullptr;
    int damageEvent = 0, damageError = 0, fixesEvent = 0, fixesError = 0;
    const int screen = DefaultScreen(d);
    const bool inside = area.x >= 0 && area.y >= 0 && area.x + area.width <= DisplayWidth(d, screen) &&
                        area.y + area.height <= DisplayHeight(d, screen);
    if (!inside || !XShmQueryExtension(d) || !XDamageQueryExtension(d, &damageEvent, &damageError) ||
        !XFixesQueryExtension(d, &fixesEvent, &fixesError)) {
        XCloseDisplay(d);
        debugLog("screen changes: no XDamage or MIT-SHM, capturing at a fixed rate");
        return nullptr;
    }
    int major = 2, minor = 0;
    XFixesQueryVersion(d, &major, &minor);  // regions need the version agreed first
    auto source = std::make_unique<X11DamageFrameSource>(d, area, maxFramesPerSecond, damageEvent);
    if (!source->prepare()) return nullptr;
    return source;
}

}  // namespace pv
