/*
 * Builds the host's platform backends on the system clock and wires their parts into an input
 * channel service that answers on the given messenger; both live exactly as long as this object.
 */
#include "tests/app/services/session/integration/x11_input_service.h"

#include "app/engine/clock.h"
#include "host/services/host_platform.h"
#include "host/services/input_channel_service.h"

namespace pv::test {

struct X11InputService::Impl {
    explicit Impl(BinaryMessenger& messenger)
        : platform(HostPlatform::create(Clock::system())),
          service(messenger, {*platform.input, *platform.screens, platform.cursor.get(), *platform.privacy,
                              *platform.inputBlocker, *platform.system})
    {
    }
    // Declared before service, so it is built first and destroyed last, because service is given
    // references and a pointer into it.
    HostPlatform platform;
    InputChannelService service;
};

X11InputService::X11InputService(BinaryMessenger& messenger) : impl_(std::make_unique<Impl>(messenger)) {}

X11InputService::~X11InputService() = default;

}  // namespace pv::test
