/*
 * Parses getUserMedia- and getDisplayMedia-style constraint objects into DisplayMediaConstraints
 * and UserMediaConstraints. It throws RtcError for values of the wrong type or outside the
 * accepted ranges. Small helpers read flags that may also be given as objects, and numbers that
 * may be wrapped in exact, ideal or max.
 */
#include "app/services/webrtc/media_constraints.h"

#include "app/services/webrtc/rtc_types.h"

namespace pv {

namespace {

// true/false, or an object (meaning "yes, with these details"); absent or null is `fallback`.
bool wanted(const Json& constraints, const char* key, bool fallback)
{
    auto it = constraints.find(key);
    if (it == constraints.end() || it->is_null()) return fallback;
    if (it->is_boolean()) return it->get<bool>();
    // An object of details counts as asking for that media.
    if (it->is_object()) return true;
    throw RtcError(std::string("constraints: \"") + key + "\" is neither a flag nor an object");
}

// A number given plainly or as {"exact": n} / {"ideal": n} / {"max": n}.
std::optional<int> number(const Json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    const Json* v = &*it;
    if (v->is_object()) {
        // The first of exact, ideal and max that is present is used, so {"ideal": 30, "max": 60}
        // gives 30. An object with none of them fails the number check below and throws.
        for (const char* k : {"exact", "ideal", "max"}) {
            if (auto inner = v->find(k); inner != v->end()) {
                v = &*inner;
                break;
            }
        }
    }
    if (!v->is_number()) throw RtcError(std::string("constraints: \"") + key + "\" is not a number");
    // The value is rounded half up, so 29.97 becomes 30.
    return static_cast<int>(v->get<double>() + 0.5);
}

int checkedFrameRate(int fps)
{
    if (fps < 1 || fps > 60) throw RtcError("constraints: frame rate " + std::to_string(fps) + " outside 1..60");
    return fps;
}

}  // namespace

DisplayMediaConstraints DisplayMediaConstraints::fromJson(const Json& constraints)
{
    if (!constraints.is_object()) throw RtcError("constraints: not an object");
    DisplayMediaConstraints c;
    c.audio = wanted(constraints, "audio", false);
    // An absent video flag defaults to true, and an explicit false throws, because display capture
    // always needs video.
    if (!wanted(constraints, "video", true)) throw RtcError("constraints: display capture without video");
    const auto video = constraints.find("video");
    // A plain true keeps the default fields.
    if (video == constraints.end() || !video->is_object()) return c;

    if (auto mandatory = video->find("mandatory"); mandatory != video->end() && mandatory->is_object()) {
        if (auto fps = number(*mandatory, "frameRate")) c.frameRate = checkedFrameRate(*fps);
        if (auto id = mandatory->find("chromeMediaSourceId"); id != mandatory->end() && id->is_string())
            c.sourceId = id->get<std::string>();
    }
    // Values given directly in video are read after mandatory, so they override it.
    if (auto fps = number(*video, "frameRate")) c.frameRate = checkedFrameRate(*fps);
    if (auto id = video->find("deviceId"); id != video->end()) {
        const Json* v = &*id;
        // deviceId may be a plain text or {"exact": id}.
        if (v->is_object() && v->contains("exact")) v = &(*v)["exact"];
        if (!v->is_string()) throw RtcError("constraints: \"deviceId\" is not a text");
        c.sourceId = v->get<std::string>();
    }
    if (auto cursor = video->find("cursor"); cursor != video->end()) {
        if (!cursor->is_string()) throw RtcError("constraints: \"cursor\" is not a text");
        // Any cursor text other than "never" leaves the cursor shown.
        c.cursorShown = cursor->get<std::string>() != "never";
    }
    return c;
}

UserMediaConstraints UserMediaConstraints::fromJson(const Json& constraints)
{
    if (!constraints.is_object()) throw RtcError("constraints: not an object");
    UserMediaConstraints c;
    c.audio = wanted(constraints, "audio", false);
    c.video = wanted(constraints, "video", false);
    const auto video = constraints.find("video");
    if (video != constraints.end() && video->is_object()) {
        const Json* source = &*video;
        if (auto mandatory = video->find("mandatory"); mandatory != video->end() && mandatory->is_object())
            source = &*mandatory;
        // source is read first and video second, so values directly in video win. Without
        // mandatory, source is video itself and the repeated read gives the same result.
        for (const Json* o : {source, &*video}) {
            if (auto w = number(*o, "width")) c.width = *w;
            if (auto h = number(*o, "height")) c.height = *h;
            if (auto fps = number(*o, "frameRate")) c.frameRate = checkedFrameRate(*fps);
        }
        // The size is checked only when video is an object, after all overrides have been applied.
        if (c.width < 16 || c.height < 16 || c.width > 4096 || c.height > 4096)
            throw RtcError("constraints: camera size outside 16..4096");
    }
    return c;
}

}  // namespace pv
