/*
 * Lists and links the devices of an account and sets their trust opt-in, turning each DeviceRecord
 * into the JSON item the API returns. A device is found by the SHA-256 hex of its device token.
 * Turning trust on requires the account's second factor.
 */
#include "server/accounts/device_link_service.h"

#include "app/services/crypto/crypto_service.h"
#include "app/util/date_time.h"
#include "app/util/json_reader.h"
#include "server/accounts/api_error.h"

#include <algorithm>

namespace pv::server {
namespace {

std::string utcText(std::int64_t ms)
{
    // Stored times are milliseconds and DateTime takes microseconds, hence the factor 1000.
    return DateTime::fromMicrosecondsSinceEpoch(ms * 1000, true).toIso8601();
}

bool isFingerprint(const std::string& text)
{
    // Accepts up to 128 hexadecimal digits; an empty text also passes, since all_of is true on an
    // empty range.
    return text.size() <= 128 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

}  // namespace

Json DeviceLinkService::item(const DeviceRecord& d)
{
    const TrustPolicy::Decision trust = trust_.forDevice(d);
    // The trust fields come from TrustPolicy, and "online" is false when no IsOnline callback was
    // given.
    Json j = {{"pv_id", d.pvId},
              {"name", d.name},
              {"platform", d.platform},
              {"trusted", trust.trusted},
              {"trusted_reason", trust.reason},
              {"opted_in", d.trustedOptIn},
              {"online", isOnline_ ? isOnline_(d.pvId) : false},
              {"last_seen", utcText(d.lastSeen)}};
    if (d.linkedAt) j["linked_at"] = utcText(*d.linkedAt);
    return j;
}

Json DeviceLinkService::list(const Caller& caller)
{
    Json items = Json::array();
    for (const DeviceRecord& d : devices_.findByAccount(caller.accountId)) items.push_back(item(d));
    return {{"items", std::move(items)}};
}

Json DeviceLinkService::link(const Caller& caller, const Json& body)
{
    const JsonReader r(body);
    const std::string token = r.string("device_token");
    const std::string fingerprint = r.string("fingerprint");
    if (token.empty()) throw ApiError(400, "bad_request", "\"device_token\" is required");
    if (!isFingerprint(fingerprint)) throw ApiError(400, "bad_request", "\"fingerprint\": expected hexadecimal digits");
    const auto device = devices_.findByTokenHash(CryptoService().sha256Hex(toBytes(token)));
    if (!device) throw ApiError(404, "unknown_device", "No device has this device token.");
    // link returning false means the device belongs to another account (409). The record is then
    // read again so the answer shows the new link.
    if (!devices_.link(device->pvId, caller.accountId, fingerprint, clock_.wallMs()))
        throw ApiError(409, "already_linked", "This device is linked to another account.");
    return item(*devices_.findById(device->pvId));
}

Json DeviceLinkService::setTrusted(const Caller& caller, std::string_view pvId, const Json& body)
{
    const JsonReader r(body);
    const Json* value = r.value("trusted");
    if (!value || !value->is_boolean()) throw ApiError(400, "bad_request", "\"trusted\": expected a boolean");
    const bool trusted = value->get<bool>();
    const auto device = devices_.findById(pvId);
    // Unknown devices and devices of another account get the same 403.
    if (!device || device->accountId != caller.accountId)
        throw ApiError(403, "account_required", "This device is not linked to your account.");
    // Only turning trust on needs two-factor authentication; the owner can always turn it off.
    if (trusted) {
        const auto account = accounts_.findById(caller.accountId);
        if (!account || !account->totpEnabled)
            throw ApiError(403, "totp_required", "Turn on two-factor authentication first.");
    }
    devices_.setTrustedOptIn(device->pvId, trusted);
    return item(*devices_.findById(device->pvId));
}

}  // namespace pv::server
