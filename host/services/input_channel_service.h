#pragma once

#include "app/engine/method_arguments.h"
#include "app/engine/method_channel.h"
#include "host/services/cursor_source.h"
#include "host/services/input_backend.h"
#include "host/services/input_blocker.h"
#include "host/services/privacy_screen.h"
#include "host/services/screen_backend.h"
#include "host/services/system_control.h"

#include <cstdint>
#include <optional>
#include <string>

namespace pv {

// Answers the channel com.peraview/input: screens, pointer, wheel and keys, key combinations and
// power commands, local input blocking, the privacy screen, screenshots, the pointer shape,
// permissions and the machine identifier. Every call is handled at once on the main thread and
// answered exactly once; missing or mistyped arguments take their defaults and no error is ever
// answered; unknown methods are answered "not implemented".
//
// Ownership: the backends and the messenger must outlive the service. One service per process:
// the wheel carries and the selected screen live as long as it does.
class InputChannelService final {
public:
    struct Backends {
        InputBackend& input;
        ScreenBackend& screens;
        CursorSource* cursor;  // may be null: "cursorImage" is then not implemented
        PrivacyScreen& privacy;
        InputBlocker& inputBlocker;
        SystemControl& system;
    };

    InputChannelService(BinaryMessenger& messenger, Backends backends);
    InputChannelService(const InputChannelService&) = delete;
    InputChannelService& operator=(const InputChannelService&) = delete;

    std::int32_t selectedScreenForTests() const { return selectedScreen_; }

private:
    // nullopt: answer "not implemented".
    std::optional<MethodValue> handle(const std::string& method, const MethodArguments& args);

    MethodValue listScreens();
    ScreenRect selectedScreenRect();
    void movePointer(const MethodArguments& args);
    void mouseButton(const MethodArguments& args);
    void wheel(const MethodArguments& args);
    void key(const MethodArguments& args);
    void keyCombo(const std::string& name);
    std::optional<MethodValue> cursorImage(const MethodArguments& args);
    MethodValue screenshot();
    MethodValue permissions();

    MethodChannel channel_;
    Backends b_;
    std::int32_t selectedScreen_ = 0;
    double wheelCarryX_ = 0.0;
    double wheelCarryY_ = 0.0;
};

}  // namespace pv
