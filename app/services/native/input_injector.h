#pragma once

#include <qcoro/qcorotask.h>

#include "app/engine/method_channel.h"
#include "app/models/permission_status.h"
#include "app/models/screen_info.h"
#include "app/util/bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pv {

enum class MouseButton { left, right, middle };
std::string_view mouseButtonName(MouseButton button);

// The application's client of the native input channel ("com.peraview/input"): typed calls in, typed
// results out. A missing native side or a "not implemented" answer gives null/nothing silently; an
// error answer logs one line ("input channel <method> failed: <code> <message>") and gives the same.
// Other failures (an undecodable answer, a reply of the wrong type) reach the caller.
//
// One per process, shared by every session engine. Main thread only; the messenger must outlive it.
class InputInjector final {
public:
    explicit InputInjector(BinaryMessenger& messenger);

    // The generic call every operation goes through: the reply value, or null.
    QCoro::Task<MethodValue> invoke(std::string method, MethodValue arguments = {});

    QCoro::Task<PermissionStatus> permissions();
    QCoro::Task<> releaseAll();
    QCoro::Task<std::optional<Bytes>> screenshot();
    QCoro::Task<> blockInput(bool on);
    QCoro::Task<> setPrivacyScreen(bool on);
    QCoro::Task<> selectScreen(std::int64_t index);
    QCoro::Task<> keyCombo(std::string name);
    QCoro::Task<> key(std::int64_t code, std::optional<std::string> text, std::vector<std::string> mods, bool down);
    QCoro::Task<> wheel(double x, double y, double dx, double dy);
    QCoro::Task<> mouseButton(MouseButton button, bool down, double x, double y);
    // Pointer moves have no operation on the native side's list of their own; the host engine keeps
    // at most one in flight.
    QCoro::Task<> mouseMove(double x, double y);
    QCoro::Task<> lockScreen();
    // The reply map (keys "serial", "w", "h", "hx", "hy", "sw", "png"), or null when the shape is
    // unchanged since `since` (-1: none yet) or the facility is missing.
    QCoro::Task<std::optional<MethodValue::Map>> cursorImage(std::int64_t since);
    QCoro::Task<std::vector<ScreenInfo>> listScreens();
    QCoro::Task<std::optional<std::string>> machineId();

private:
    // invoke() for the operations without a result. The operations themselves are not coroutines:
    // GCC 12 miscompiles brace-initialised arguments inside a co_await expression.
    QCoro::Task<> call(std::string method, MethodValue arguments = {});

    MethodChannel channel_;
};

// An integer the way the standard codec carries it: 32 bits when it fits, else 64.
MethodValue integerValue(std::int64_t value);

}  // namespace pv
