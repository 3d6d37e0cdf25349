/*
 * Answers every account call without any service: init and logout finish at once with nothing to
 * do, and every other call raises the same 503 ApiException through unavailable(). Each body
 * throws before its co_return, so the empty value after it is never produced. The co_return only
 * makes the body a coroutine, so the exception is carried by the returned task and reaches the
 * caller where the task is awaited, just as an error answer of a real service would.
 */
#include "app/services/account/signed_out_account_api.h"

#include "app/services/account/api_exception.h"

namespace pv {
namespace {
// Shared by every refusing call, so all of them carry the same status, code and message; the code
// account_unavailable is what tells this refusal apart from other ApiException cases.
[[noreturn]] void unavailable()
{
    throw ApiException(503, "account_unavailable", "No account service is configured");
}
}  // namespace

QCoro::Task<> SignedOutAccountApi::init() { co_return; }

QCoro::Task<AuthResult> SignedOutAccountApi::login(std::string, std::string, std::optional<std::string>)
{
    unavailable();
    co_return {};
}
QCoro::Task<AuthResult> SignedOutAccountApi::registerAccount(std::string, std::string, std::string, std::string)
{
    unavailable();
    co_return {};
}
QCoro::Task<AuthResult> SignedOutAccountApi::oauth(std::string, std::string)
{
    unavailable();
    co_return {};
}
QCoro::Task<> SignedOutAccountApi::changePassword(std::string, std::string, bool, std::optional<std::string>)
{
    unavailable();
    co_return;
}
QCoro::Task<std::map<std::string, std::string>> SignedOutAccountApi::totpSetup()
{
    unavailable();
    co_return {};
}
QCoro::Task<> SignedOutAccountApi::totpConfirm(std::string)
{
    unavailable();
    co_return;
}
QCoro::Task<Account> SignedOutAccountApi::me()
{
    unavailable();
    co_return {};
}
QCoro::Task<> SignedOutAccountApi::deleteAccount()
{
    unavailable();
    co_return;
}
// Logging out succeeds without raising, unlike the calls that need a service: there is no session
// here to end.
QCoro::Task<> SignedOutAccountApi::logout() { co_return; }
QCoro::Task<std::vector<Contact>> SignedOutAccountApi::contacts()
{
    unavailable();
    co_return {};
}
QCoro::Task<Contact> SignedOutAccountApi::createContact(Contact)
{
    unavailable();
    co_return {};
}
QCoro::Task<Contact> SignedOutAccountApi::updateContact(Contact)
{
    unavailable();
    co_return {};
}
QCoro::Task<> SignedOutAccountApi::deleteContact(std::string)
{
    unavailable();
    co_return;
}
QCoro::Task<std::vector<SessionRecord>> SignedOutAccountApi::sessions()
{
    unavailable();
    co_return {};
}
QCoro::Task<> SignedOutAccountApi::reportSession(SessionRecord)
{
    unavailable();
    co_return;
}
QCoro::Task<std::vector<Json>> SignedOutAccountApi::devices()
{
    unavailable();
    co_return {};
}
QCoro::Task<> SignedOutAccountApi::linkDevice(std::string, std::string)
{
    unavailable();
    co_return;
}
QCoro::Task<> SignedOutAccountApi::setDeviceTrusted(std::string, bool)
{
    unavailable();
    co_return;
}
QCoro::Task<> SignedOutAccountApi::putBlocklist(std::vector<std::string>, std::vector<std::string>)
{
    unavailable();
    co_return;
}

}  // namespace pv
