#pragma once

#include "app/util/base64.h"
#include "app/util/bytes.h"

#include <string>

namespace pv {

// The device's long-lived X25519 identity key, created once per installation.
struct DeviceKeyPair {
    Bytes privateKey;  // 32 bytes, raw (seed form)
    Bytes publicKey;   // 32 bytes, raw

    // Standard Base64 with padding: the "pubkey" of registration and of the peer object.
    std::string publicKeyBase64() const { return base64::encode(publicKey); }
};

}  // namespace pv
