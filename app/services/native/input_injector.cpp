/*
 * Wraps the native input method channel: each action is one method call with a map of arguments,
 * sent through invoke, which logs an error reply and turns it into null. Actions go through call
 * and drop the reply; queries such as permissions, screenshot, cursorImage, listScreens and
 * machineId read it, take null as "not available" and throw FormatError when a non-null reply has
 * the wrong shape. toJson converts channel values so ScreenInfo's JSON reader can parse screen
 * entries.
 */
#include "app/services/native/input_injector.h"

#include "app/engine/debug_log.h"
#include "app/engine/native_channels.h"
#include "app/util/format_error.h"
#include "app/util/json.h"

#include <limits>

namespace pv {
namespace {

// Channel values as JSON, so the records' JSON readers apply to native replies too.
Json toJson(const MethodValue& v)
{
    // Each channel type maps to one JSON type; lists and maps recurse, so nesting is kept, and
    // bytes become JSON binary rather than text.
    switch (v.type()) {
        case MethodValue::Type::Null:
            return nullptr;
        case MethodValue::Type::Bool:
            return *v.getIf<bool>();
        case MethodValue::Type::Int32:
            return *v.getIf<std::int32_t>();
        case MethodValue::Type::Int64:
            return *v.getIf<std::int64_t>();
        case MethodValue::Type::Double:
            return *v.getIf<double>();
        case MethodValue::Type::String:
            return *v.getIf<std::string>();
        case MethodValue::Type::Bytes:
            return Json::binary(*v.getIf<Bytes>());
        case MethodValue::Type::List: {
            Json out = Json::array();
            for (const auto& e : *v.getIf<MethodValue::List>()) out.push_back(toJson(e));
            return out;
        }
        case MethodValue::Type::Map: {
            Json out = Json::object();
            for (const auto& [k, e] : *v.getIf<MethodValue::Map>()) out[k] = toJson(e);
            return out;
        }
    }
    // Reached only for a type value outside the listed cases, which gives null.
    return nullptr;
}

// A present flag must be a bool; absent reads as false.
bool flag(const MethodValue& reply, std::string_view key)
{
    const MethodValue* v = reply.find(key);
    // A missing key and an explicit null both read as false; any other non-bool value throws.
    if (!v || v->isNull()) return false;
    if (!v->getIf<bool>()) throw FormatError("permissions: \"" + std::string(key) + "\" is not a bool");
    return *v->getIf<bool>();
}

}  // namespace

std::string_view mouseButtonName(MouseButton button)
{
    switch (button) {
        case MouseButton::left:
            return "left";
        case MouseButton::right:
            return "right";
        case MouseButton::middle:
            return "middle";
    }
    // A value outside the enumerators is sent as "left".
    return "left";
}

MethodValue integerValue(std::int64_t value)
{
    // Values that fit 32 bits go as Int32, others as Int64: 5 is sent as Int32, 5 000 000 000 as
    // Int64.
    if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
        return MethodValue(static_cast<std::int32_t>(value));
    return MethodValue(value);
}

InputInjector::InputInjector(BinaryMessenger& messenger) : channel_(messenger, native_channels::input) {}

QCoro::Task<> InputInjector::call(std::string method, MethodValue arguments)
{
    co_await invoke(std::move(method), std::move(arguments));
}

QCoro::Task<MethodValue> InputInjector::invoke(std::string method, MethodValue arguments)
{
    // method is not moved here because the log message below still uses it.
    MethodResponse response = co_await channel_.invokeMethod(method, std::move(arguments));
    if (response.isError()) {
        debugLog("input channel " + method + " failed: " + response.error().code + " " + response.error().message);
        // An error reply becomes null, the same as an unimplemented method, so callers see one "no
        // answer" case and no exception.
        co_return MethodValue();
    }
    co_return response.takeValue();  // null for "not implemented"
}

QCoro::Task<PermissionStatus> InputInjector::permissions()
{
    const MethodValue reply = co_await invoke("permissions");
    // A null reply, from an error or an unimplemented method, gives the default status.
    if (reply.isNull()) co_return PermissionStatus{};
    // The third member is true for every answered reply; the two flags are read first and throw if
    // either is present but not a bool.
    PermissionStatus status{flag(reply, "screenCapture"), flag(reply, "accessibility"), true};
    (void)flag(reply, "overlay");
    (void)flag(reply, "notifications");
    co_return status;
}

QCoro::Task<> InputInjector::releaseAll()
{
    // The task of call is returned directly; call takes its method and arguments by value into its
    // own coroutine frame, so nothing here must outlive this return.
    return call("releaseAll");
}

QCoro::Task<std::optional<Bytes>> InputInjector::screenshot()
{
    MethodValue reply = co_await invoke("screenshot");
    // Any reply that is not bytes, null included, gives no screenshot.
    if (auto* bytes = reply.getIf<Bytes>()) co_return std::move(*bytes);
    co_return std::nullopt;
}

QCoro::Task<> InputInjector::blockInput(bool on)
{
    return call("blockInput", MethodValue::map({{"on", on}}));
}

QCoro::Task<> InputInjector::setPrivacyScreen(bool on)
{
    return call("setPrivacyScreen", MethodValue::map({{"on", on}}));
}

QCoro::Task<> InputInjector::selectScreen(std::int64_t index)
{
    return call("selectScreen", MethodValue::map({{"index", integerValue(index)}}));
}

QCoro::Task<> InputInjector::keyCombo(std::string name)
{
    return call("keyCombo", MethodValue::map({{"name", std::move(name)}}));
}

QCoro::Task<> InputInjector::key(std::int64_t code, std::optional<std::string> text, std::vector<std::string> mods,
                                 bool down)
{
    // A missing text is sent as an explicit null rather than left out of the map.
    return call("key", MethodValue::map({{"code", integerValue(code)},
                                         {"text", text ? MethodValue(*text) : MethodValue()},
                                         {"mods", MethodValue::stringList(mods)},
                                         {"down", down}}));
}

QCoro::Task<> InputInjector::wheel(double x, double y, double dx, double dy)
{
    return call("wheel", MethodValue::map({{"x", x}, {"y", y}, {"dx", dx}, {"dy", dy}}));
}

QCoro::Task<> InputInjector::mouseButton(MouseButton button, bool down, double x, double y)
{
    // The button is sent by its name string, not its enumerator value.
    return call(
        "mouseButton",
        MethodValue::map({{"x", x}, {"y", y}, {"button", std::string(mouseButtonName(button))}, {"down", down}}));
}

QCoro::Task<> InputInjector::mouseMove(double x, double y)
{
    return call("mouseMove", MethodValue::map({{"x", x}, {"y", y}}));
}

QCoro::Task<> InputInjector::lockScreen()
{
    return call("lockScreen");
}

QCoro::Task<std::optional<MethodValue::Map>> InputInjector::cursorImage(std::int64_t since)
{
    MethodValue arguments = MethodValue::map({{"since", integerValue(since)}});
    MethodValue reply = co_await invoke("cursorImage", std::move(arguments));
    // Null means no image; a map is handed back unread for the caller.
    if (reply.isNull()) co_return std::nullopt;
    auto* map = reply.getIf<MethodValue::Map>();
    if (!map) throw FormatError("cursorImage: the reply is not a map");
    co_return std::move(*map);
}

QCoro::Task<std::vector<ScreenInfo>> InputInjector::listScreens()
{
    const MethodValue reply = co_await invoke("listScreens");
    std::vector<ScreenInfo> screens;
    // A null reply gives an empty list, the same as a native side reporting no screens.
    if (reply.isNull()) co_return screens;
    const auto* list = reply.getIf<MethodValue::List>();
    if (!list) throw FormatError("listScreens: the reply is not a list");
    for (const MethodValue& item : *list) {
        // Each entry must be a map before conversion; one bad entry throws and discards the whole
        // list.
        if (!item.getIf<MethodValue::Map>()) throw FormatError("listScreens: an entry is not a map");
        screens.push_back(ScreenInfo::fromJson(toJson(item)));
    }
    co_return screens;
}

QCoro::Task<std::optional<std::string>> InputInjector::machineId()
{
    MethodValue reply = co_await invoke("machineId");
    // A reply of any other type, null included, gives no ID.
    if (auto* s = reply.getIf<std::string>()) co_return std::move(*s);
    co_return std::nullopt;
}

}  // namespace pv
