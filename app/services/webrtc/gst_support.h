#pragma once

#include <QObject>

#include "app/services/webrtc/rtc_types.h"

#include <gst/gst.h>

#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

namespace pv::gst {

// Initialises GStreamer once and checks that every element the layer uses exists; throws RtcError
// naming the missing ones (the Debian package list is in scripts/deps/webrtc.list).
void ensureInitialized();
// Whether an element factory exists (optional elements such as pulsesrc, v4l2src).
bool hasElement(const char* factory);
// Makes an element or throws RtcError.
GstElement* makeElement(const char* factory, const char* name = nullptr);

// Runs fn on the Qt main thread, from any thread, and never after the gate was closed. Every
// GStreamer callback goes through the gate of the object it serves; the object closes its gate first
// thing in its destructor, so a late callback finds it gone instead of a dangling pointer.
class Gate final {
public:
    explicit Gate(QObject* target) : target_(target) {}
    void post(std::function<void()> fn);
    void close();

private:
    std::mutex mutex_;
    QObject* target_;
};

// Runs fn on the main thread unconditionally (the application object is its context).
void postToMain(std::function<void()> fn);

// The result of a GStreamer operation that completes on another thread, awaited on the main thread.
// complete()/fail() run on the main thread (post them); the first one wins.
class PendingOperation {
public:
    virtual ~PendingOperation() = default;
    virtual void fail(const std::string& error) = 0;
};

template <typename T>
class Pending final : public PendingOperation {
public:
    void complete(T value)
    {
        if (done_) return;
        value_ = std::move(value);
        finish();
    }
    void fail(const std::string& error) override
    {
        if (done_) return;
        error_ = error;
        finish();
    }

    struct Awaiter {
        std::shared_ptr<Pending> state;
        bool await_ready() const noexcept { return state->done_; }
        void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter_ = h; }
        T await_resume()
        {
            if (state->error_) throw RtcError(*state->error_);
            return std::move(*state->value_);
        }
    };

private:
    void finish()
    {
        done_ = true;
        if (auto h = std::exchange(waiter_, {})) h.resume();
    }

    bool done_ = false;
    std::optional<T> value_;
    std::optional<std::string> error_;
    std::coroutine_handle<> waiter_;
};

template <typename T>
typename Pending<T>::Awaiter operator co_await(std::shared_ptr<Pending<T>> state)
{
    return {std::move(state)};
}

using Unit = std::monostate;

// Owned GStreamer references.
struct ObjectUnref {
    void operator()(gpointer p) const
    {
        if (p) gst_object_unref(p);
    }
};
struct StructureFree {
    void operator()(GstStructure* s) const
    {
        if (s) gst_structure_free(s);
    }
};
struct CapsUnref {
    void operator()(GstCaps* c) const
    {
        if (c) gst_caps_unref(c);
    }
};
using ElementPtr = std::unique_ptr<GstElement, ObjectUnref>;
using StructurePtr = std::unique_ptr<GstStructure, StructureFree>;
using CapsPtr = std::unique_ptr<GstCaps, CapsUnref>;

// The text of a GError (and frees it); "" for none.
std::string takeError(GError* error);

}  // namespace pv::gst
