#pragma once

#include <qcoro/qcorotask.h>

#include "app/models/account.h"
#include "app/models/auth_result.h"
#include "app/models/contact.h"
#include "app/models/session_record.h"
#include "app/util/json.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pv {

// The account service as the application controller uses it. Errors of the service come as
// ApiException; network failures as other exceptions. Main thread only.
class AccountApi {
public:
    virtual ~AccountApi() = default;

    // Loads the stored tokens.
    virtual QCoro::Task<> init() = 0;
    // An access token is held.
    virtual bool hasAccessToken() const = 0;

    virtual QCoro::Task<AuthResult> login(std::string email, std::string password, std::optional<std::string> totp) = 0;
    virtual QCoro::Task<AuthResult> registerAccount(std::string email, std::string password, std::string locale,
                                                    std::string fingerprint) = 0;
    virtual QCoro::Task<AuthResult> oauth(std::string provider, std::string idToken) = 0;
    virtual QCoro::Task<> changePassword(std::string current, std::string next, bool revokeOthers,
                                         std::optional<std::string> totp) = 0;
    // "secret" and "otpauth_url".
    virtual QCoro::Task<std::map<std::string, std::string>> totpSetup() = 0;
    virtual QCoro::Task<> totpConfirm(std::string code) = 0;
    virtual QCoro::Task<Account> me() = 0;
    virtual QCoro::Task<> deleteAccount() = 0;
    // Local only: forgets the tokens and the stored account.
    virtual QCoro::Task<> logout() = 0;

    virtual QCoro::Task<std::vector<Contact>> contacts() = 0;
    virtual QCoro::Task<Contact> createContact(Contact contact) = 0;
    virtual QCoro::Task<Contact> updateContact(Contact contact) = 0;
    virtual QCoro::Task<> deleteContact(std::string serverId) = 0;
    virtual QCoro::Task<std::vector<SessionRecord>> sessions() = 0;
    virtual QCoro::Task<> reportSession(SessionRecord record) = 0;
    // The account's devices as the service lists them ("pv_id", "trusted", …).
    virtual QCoro::Task<std::vector<Json>> devices() = 0;
    virtual QCoro::Task<> linkDevice(std::string deviceToken, std::string fingerprint) = 0;
    virtual QCoro::Task<> setDeviceTrusted(std::string pvId, bool trusted) = 0;
    virtual QCoro::Task<> putBlocklist(std::vector<std::string> allow, std::vector<std::string> block) = 0;
};

}  // namespace pv
