/*
 * Prepares GStreamer and the cross-thread plumbing the WebRTC layer relies on. ensureInitialized
 * starts the library once and verifies the required element factories. makeElement throws instead
 * of returning null. Gate forwards callbacks to the main thread until it is closed,
 * PendingOperations fails outstanding operations, and takeError converts and frees a GError.
 */
#include "app/services/webrtc/gst_support.h"

#include <QCoreApplication>

#include <string>
#include <utility>
#include <vector>

namespace pv::gst {

void ensureInitialized()
{
    // The static lambda runs only on the first call, so gst_init and the check happen once. Every
    // later call throws again with the same cached list.
    static const std::string missing = [] {
        gst_init(nullptr, nullptr);
        static const char* const required[] = {
            "webrtcbin",    "nicesrc",       "dtlssrtpenc",  "srtpenc",      "sctpenc",    "appsrc",
            "appsink",      "videoconvert",  "videoscale",   "x264enc",      "rtph264pay", "rtph264depay",
            "h264parse",    "avdec_h264",    "opusenc",      "opusdec",      "rtpopuspay", "rtpopusdepay",
            "audioconvert", "audioresample", "videotestsrc", "audiotestsrc", "ximagesrc",  "queue",
            "capsfilter",   "fakesink"};
        std::string names;
        for (const char* name : required) {
            // For example, if x264enc and opusenc are absent, the list reads "x264enc, opusenc".
            if (!hasElement(name)) names += std::string(names.empty() ? "" : ", ") + name;
        }
        return names;
    }();
    if (!missing.empty()) throw RtcError("GStreamer elements missing: " + missing);
}

bool hasElement(const char* factory)
{
    GstElementFactory* f = gst_element_factory_find(factory);
    if (!f) return false;
    // gst_element_factory_find returns a reference, which is released here.
    gst_object_unref(f);
    return true;
}

GstElement* makeElement(const char* factory, const char* name)
{
    GstElement* e = gst_element_factory_make(factory, name);
    if (!e) throw RtcError(std::string("cannot create GStreamer element ") + factory);
    return e;
}

void Gate::post(std::function<void()> fn)
{
    {
        std::lock_guard lock(mutex_);
        // The check and the posting happen under the mutex, so close() cannot clear target_ in
        // between. The queued connection makes fn run from the main event loop.
        if (target_) {
            QMetaObject::invokeMethod(target_, std::move(fn), Qt::QueuedConnection);
            return;
        }
    }
    // Not run, but not dropped here either: on a streaming thread that could delete a main-thread
    // object (a data channel the function holds).
    if (fn && QCoreApplication::instance()) postToMain([dropped = std::move(fn)] {});
}

void Gate::close()
{
    std::lock_guard lock(mutex_);
    target_ = nullptr;
}

void postToMain(std::function<void()> fn)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void PendingOperations::failAll(const std::string& error)
{
    // entries_ is emptied before any fail runs, so a callback that adds a new operation does not
    // disturb this loop.
    for (const Entry& e : std::exchange(entries_, {})) e.fail(error);
}

std::string takeError(GError* error)
{
    if (!error) return {};
    std::string text = error->message ? error->message : "unknown error";
    g_error_free(error);
    return text;
}

}  // namespace pv::gst
