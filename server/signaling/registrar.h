#pragma once

#include "app/protocol/register_message.h"
#include "server/store/device_record.h"
#include "server/store/device_store.h"

#include <cstdint>
#include <string>

namespace pv::server {

// Turns a "register" into a stored device: a known token keeps its device; otherwise a device with
// the same non-empty hardware ID keeps its ID (but loses its account link: a hardware ID is no
// secret); otherwise a new, never issued ID. Thread-safe (the store is).
class Registrar final {
public:
    struct Result {
        DeviceRecord device;
        std::string deviceToken;  // the token to hand back: the known one, or a new one
        bool newToken = false;
        bool newDevice = false;
    };

    explicit Registrar(DeviceStore& store) : store_(store) {}

    // The pubkey must have been checked by the caller. Throws std::runtime_error on store failure.
    Result registerDevice(const RegisterMessage& message, std::int64_t nowMs);

    static std::string tokenHash(std::string_view token);

private:
    DeviceStore& store_;
};

}  // namespace pv::server
