#pragma once

#include <qcoro/qcorotask.h>

#include "app/protocol/ice_config.h"
#include "app/services/crypto/device_key_pair.h"
#include "app/util/own_platform.h"

#include <functional>
#include <optional>
#include <string>

namespace pv {

class Clipboard;
class Clock;
class CryptoService;
class InputInjector;
class RtcFactory;
class SignalingLink;

// The shared services a session engine works with. All are owned by the application controller and
// outlive every engine.
struct SessionServices {
    CryptoService& crypto;
    InputInjector& input;  // the native input client; the host injects through it
    SignalingLink& signaling;
    RtcFactory& rtc;
    Clock& clock;
    Clipboard& clipboard;
};

// Who this device is.
struct SessionIdentity {
    std::string ownId;  // the device ID
    DeviceKeyPair keyPair;
    std::string ownName;  // display name shown to the other side
    std::string platform{ownPlatform()};
};

struct SessionOptions {
    // Capture system audio with the screen (host engines pass true).
    bool audioEnabled = false;
    // Host engines: the device token to give a controller that links this device to its account,
    // or none when linking is not allowed now.
    std::function<QCoro::Task<std::optional<std::string>>()> deviceTokenForLink;
    // Host engines: the controller reports that it linked this device.
    std::function<QCoro::Task<>()> onLinkedByPeer;
    // The ICE servers used while the service has not sent its own (no registration yet).
    IceConfig defaultIce;
};

}  // namespace pv
