#include "app/engine/debug_log.h"
#include "host/services/win32/win32_backends.h"
#include "host/services/win32/win32_input_events.h"
#include "host/services/win32/win32_key_table.h"
#include "host/services/win32/win32_monitors.h"
#include "host/services/win32/win32_text.h"

namespace pv {
namespace {

class Win32InputBackend final : public InputBackend {
public:
    void moveTo(const ScreenRect& screen, double fx, double fy) override
    {
        INPUT in = absoluteMoveInput(screen, virtualScreenRect(), fx, fy);
        send(&in, 1);
    }

    void button(MouseButton button, bool down) override
    {
        INPUT in = buttonInput(button, down);
        send(&in, 1);
    }

    void scroll(int down, int right) override
    {
        // One record per call, vertical first.
        for (INPUT& in : wheelInputs(down, right)) send(&in, 1);
    }

    // The wheel takes any amount of units, not just notches of 120.
    double wheelUnitsPerStep() const override { return 1.0; }

    bool key(std::int32_t usage, bool down) override
    {
        const std::optional<std::uint16_t> vk = virtualKeyForUsage(usage);
        if (!vk) return false;
        INPUT in = virtualKeyInput(*vk, down);
        send(&in, 1);
        return true;
    }

    void typeText(std::string_view utf8, bool down) override
    {
        std::vector<INPUT> inputs = textInputs(utf8, down);
        if (!inputs.empty()) send(inputs.data(), static_cast<UINT>(inputs.size()));
    }

    // Windows has no such operation here: the channel answers "not implemented".
    bool releaseAll() override { return false; }
    bool isAvailable() override { return true; }

private:
    // A refusal (another desktop, a window of higher integrity in front) tends to repeat for every
    // event: it is logged once until an injection succeeds again.
    void send(INPUT* inputs, UINT count)
    {
        if (SendInput(count, inputs, sizeof(INPUT)) == count) {
            refused_ = false;
            return;
        }
        if (!refused_) debugLog("input injection failed: SendInput " + lastErrorText());
        refused_ = true;
    }

    bool refused_ = false;
};

}  // namespace

std::unique_ptr<InputBackend> createWin32InputBackend()
{
    return std::make_unique<Win32InputBackend>();
}

}  // namespace pv
