#pragma once

#include "app/engine/clock.h"
#include "host/services/host_platform.h"
#include "host/services/input_channel_service.h"
#include "tests/host/x11_probe.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>
#include <QImage>

#include <string>

namespace pv::test {

// The input channel on the real X11 platform of the private X server, called as the application
// calls it, with a probe window to see the effects on the server.
class X11ServiceTest : public ::testing::Test {
protected:
    MethodResponse call(std::string method, MethodValue arg = {})
    {
        return QCoro::waitFor(client.invokeMethod(std::move(method), std::move(arg)));
    }
    // Calls a method that answers null.
    void run(std::string method, MethodValue arg = {})
    {
        const MethodResponse r = call(method, std::move(arg));
        EXPECT_TRUE(r.isSuccess() && r.value().isNull()) << method;
    }
    void move(double x, double y) { run("mouseMove", MethodValue::map({{"x", x}, {"y", y}})); }
    void select(std::int32_t index) { run("selectScreen", MethodValue::map({{"index", index}})); }
    QImage screenshot()
    {
        const MethodResponse r = call("screenshot");
        const Bytes* png = r.value().getIf<Bytes>();
        if (!png) return {};
        return QImage::fromData(png->data(), static_cast<int>(png->size()), "PNG");
    }

    X11Probe probe;
    HostPlatform platform = HostPlatform::create(Clock::system());
    BinaryMessenger messenger;
    InputChannelService service{messenger,
                                {*platform.input, *platform.screens, platform.cursor.get(), *platform.privacy,
                                 *platform.inputBlocker, *platform.system}};
    MethodChannel client{messenger, "com.peraview/input"};
};

}  // namespace pv::test
