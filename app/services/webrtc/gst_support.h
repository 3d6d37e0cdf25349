#pragma once

#include <QObject>

#include "app/engine/completion.h"
#include "app/services/webrtc/rtc_types.h"

#include <gst/gst.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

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
// thing in its destructor, so a late callback finds it gone instead of a dangling pointer. A function
// that will not run is still destroyed on the main thread: it may hold the last reference to a
// main-thread object.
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

// What a GLib signal handler (or a bus handler) gets as user data instead of a bare `this`: the gate
// of the object it serves, the object's address (only used on the main thread, through the gate)
// and what the handler needs on its own thread. GLib frees it when the handler is disconnected and
// no emission runs it any more, so a handler running while its object goes still finds its data.
template <typename T, typename Extra = std::monostate>
struct HandlerData {
    std::shared_ptr<Gate> gate;
    T* object;
    Extra extra{};
};

// g_signal_connect_data() with a HandlerData that GLib owns.
template <typename Data>
gulong connectHandler(gpointer instance, const char* signal, GCallback callback, Data data)
{
    return g_signal_connect_data(
        instance, signal, callback, new Data(std::move(data)),
        [](gpointer p, GClosure*) { delete static_cast<Data*>(p); }, GConnectFlags(0));
}

// The result of a GStreamer operation that completes on another thread: its value or its error,
// delivered on the main thread through the engine's Completion. The awaiting coroutine resumes from
// the event loop, never inside the call that completes it (so never inside close() or a destructor
// that fails what is still pending).
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::optional<std::string> error;
};
template <typename T>
using Pending = Completion<Outcome<T>>;

// The value of an outcome; throws RtcError with its error.
template <typename T>
T valueOf(Outcome<T> outcome)
{
    if (outcome.error) throw RtcError(*outcome.error);
    return std::move(*outcome.value);
}

// The operations of one object still waiting for GStreamer, so that closing the object can fail them.
// Main thread only.
class PendingOperations final {
public:
    template <typename T>
    Pending<T> add()
    {
        std::erase_if(entries_, [](const Entry& e) { return e.done(); });
        Pending<T> pending;
        entries_.push_back({[pending] { return pending.isComplete(); },
                            [pending](const std::string& error) {
                                pending.complete(Outcome<T>{std::nullopt, error});
                            }});
        return pending;
    }
    // Fails every operation still waiting (their coroutines resume later, from the event loop).
    void failAll(const std::string& error);

private:
    struct Entry {
        std::function<bool()> done;
        std::function<void(const std::string&)> fail;
    };
    std::vector<Entry> entries_;
};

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
