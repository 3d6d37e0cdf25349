#include "server/signaling/registrar.h"

#include "app/services/crypto/crypto_service.h"
#include "app/services/ids/pv_ids.h"
#include "app/util/base64.h"
#include "app/util/secure_random.h"

#include <stdexcept>

namespace pv::server {
namespace {

void applyMessage(DeviceRecord& d, const RegisterMessage& m, std::int64_t nowMs)
{
    d.pubkey = m.pubkey;
    d.name = m.device.name;
    d.platform = m.device.platform;
    d.osVersion = m.device.osVersion;
    d.appVersion = m.device.appVersion;
    d.acceptsIncoming = m.acceptsIncoming;
    d.trustedOptIn = m.trusted;
    d.lastSeen = nowMs;
}

}  // namespace

std::string Registrar::tokenHash(std::string_view token)
{
    return CryptoService().sha256Hex(toBytes(token));
}

Registrar::Result Registrar::registerDevice(const RegisterMessage& m, std::int64_t nowMs)
{
    Result r;
    std::optional<DeviceRecord> existing;
    if (m.deviceToken && !m.deviceToken->empty()) {
        existing = store_.findByTokenHash(tokenHash(*m.deviceToken));
        if (existing) r.deviceToken = *m.deviceToken;
    }
    if (!existing) {
        r.deviceToken = base64::encodeUrl(secure_random::bytes(32));
        r.newToken = true;
        existing = store_.findByHardwareId(m.hardwareId);
    }

    for (int tries = 0; !existing; ++tries) {
        if (tries == 100) throw std::runtime_error("no free device ID found");
        DeviceRecord d;
        d.pvId = PvIds::generate();
        d.tokenHash = tokenHash(r.deviceToken);
        d.hardwareId = m.hardwareId;
        d.createdAt = nowMs;
        applyMessage(d, m, nowMs);
        switch (store_.insert(d)) {
            case DeviceStore::InsertResult::inserted:
                r.device = std::move(d);
                r.newDevice = true;
                return r;
            case DeviceStore::InsertResult::idTaken:
                break;
            case DeviceStore::InsertResult::hardwareIdTaken:
                // Registered by another socket a moment ago: same machine, same ID.
                existing = store_.findByHardwareId(m.hardwareId);
                break;
        }
    }

    DeviceRecord d = *existing;
    applyMessage(d, m, nowMs);
    d.tokenHash = tokenHash(r.deviceToken);
    // Known by its hardware ID only: whoever holds that ID keeps the device ID, but not the link to
    // an account (and so not the trust of its devices) until linked again with the new token.
    if (r.newToken && d.accountId) {
        store_.unlink(d.pvId);
        d.accountId.reset();
        d.fingerprint.clear();
        d.linkedAt.reset();
    }
    // A hardware ID is taken over only when no other device holds it.
    if (!m.hardwareId.empty() && m.hardwareId != d.hardwareId) {
        const auto holder = store_.findByHardwareId(m.hardwareId);
        if (!holder || holder->pvId == d.pvId) d.hardwareId = m.hardwareId;
    }
    store_.update(d);
    r.device = std::move(d);
    return r;
}

}  // namespace pv::server
