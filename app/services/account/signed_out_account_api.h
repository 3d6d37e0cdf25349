/*
 * Declares an AccountApi whose calls all resolve locally, so code written against AccountApi runs
 * unchanged when no account service is configured.
 */
#pragma once

#include "app/services/account/account_api.h"

namespace pv {

// The account service while none is configured: never signed in, no network call. Every call that
// needs the service raises ApiException(503, "account_unavailable", …).
class SignedOutAccountApi final : public AccountApi {
public:
    // Completes at once with nothing to load, so awaiting it before any other call costs nothing.
    QCoro::Task<> init() override;
    // A constant false, so any code that checks it first sees a signed-out state and never a
    // session.
    bool hasAccessToken() const override { return false; }

    // Every argument is ignored; the call raises the 503 ApiException before using any of them.
    QCoro::Task<AuthResult> login(std::string email, std::string password, std::optional<std::string> totp) override;
    QCoro::Task<AuthResult> registerAccount(std::string email, std::string password, std::string locale,
                                            std::string fingerprint) override;
    QCoro::Task<AuthResult> oauth(std::string provider, std::string idToken) override;
    QCoro::Task<> changePassword(std::string current, std::string next, bool revokeOthers,
                                 std::optional<std::string> totp) override;
    QCoro::Task<std::map<std::string, std::string>> totpSetup() override;
    QCoro::Task<> totpConfirm(std::string code) override;
    QCoro::Task<Account> me() override;
    QCoro::Task<> deleteAccount() override;
    // Unlike the other calls, this one does not raise; it simply completes.
    QCoro::Task<> logout() override;
    QCoro::Task<std::vector<Contact>> contacts() override;
    QCoro::Task<Contact> createContact(Contact contact) override;
    QCoro::Task<Contact> updateContact(Contact contact) override;
    QCoro::Task<> deleteContact(std::string serverId) override;
    QCoro::Task<std::vector<SessionRecord>> sessions() override;
    QCoro::Task<> reportSession(SessionRecord record) override;
    QCoro::Task<std::vector<Json>> devices() override;
    QCoro::Task<> linkDevice(std::string deviceToken, std::string fingerprint) override;
    QCoro::Task<> setDeviceTrusted(std::string pvId, bool trusted) override;
    QCoro::Task<> putBlocklist(std::vector<std::string> allow, std::vector<std::string> block) override;
};

}  // namespace pv
