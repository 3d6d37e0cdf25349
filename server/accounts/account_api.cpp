/*
 * Routes the /v1 HTTP API to the account services. handle() strips the query and the /v1 prefix
 * and turns any exception into an error reply. route() first decides which methods the path allows
 * and answers 404 or 405 from that alone. It then parses the JSON body and serves login,
 * registration, OAuth, refresh and telemetry without a token; every later route authenticates the
 * caller first. The dispatch after authentication relies on the method check having already
 * filtered the path.
 */
#include "server/accounts/account_api.h"

#include "app/util/format_error.h"
#include "app/util/json.h"
#include "server/accounts/account_data_service.h"
#include "server/accounts/api_error.h"
#include "server/accounts/auth_service.h"
#include "server/accounts/device_link_service.h"
#include "server/accounts/telemetry_service.h"
#include "server/log/server_log.h"

#include <vector>

namespace pv::server {
namespace {

// The path after "/v1", split at '/'.
std::vector<std::string_view> segments(std::string_view path)
{
    std::vector<std::string_view> out;
    // One leading slash is dropped per segment: /auth/login gives auth and login, and /me/ gives
    // me and an empty segment, so n is 2 and the path is unknown. An empty path gives no segments.
    while (!path.empty()) {
        if (path.front() == '/') path.remove_prefix(1);
        const auto slash = path.find('/');
        out.push_back(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
    }
    return out;
}

AccountApi::Reply json(unsigned status, const Json& body)
{
    // A success reply, with retryAfter 0 and no Allow value.
    return AccountApi::Reply{status, body.dump(), 0, {}, "application/json"};
}

AccountApi::Reply noContent()
{
    return AccountApi::Reply{204, {}, 0, {}, "application/json"};
}

// Whether `method` is one of the comma-separated `methods`.
bool listed(std::string_view methods, std::string_view method)
{
    while (!methods.empty()) {
        const auto comma = methods.find(", ");
        // Compares each item exactly; the list must use ", " as the separator, as the allow values
        // below do.
        if (methods.substr(0, comma) == method) return true;
        if (comma == std::string_view::npos) break;
        methods.remove_prefix(comma + 2);
    }
    return false;
}

bool isId(std::string_view id)
{
    // Accepts 1 to 128 characters without %, ? or #, so an encoded or query-like segment is not
    // taken as an ID.
    return !id.empty() && id.size() <= 128 && id.find_first_of("%?#") == std::string_view::npos;
}

}  // namespace

bool AccountApi::handles(std::string_view target)
{
    // The query is ignored. Only the exact /v1/ws path is left to the WebSocket, so /v1/ws/x is
    // handled here.
    const std::string_view path = target.substr(0, target.find('?'));
    return path.rfind("/v1/", 0) == 0 && path != "/v1/ws";
}

AccountApi::Reply AccountApi::error(unsigned status, const std::string& code, const std::string& message,
                                    std::int64_t retryAfter)
{
    Json body = {{"code", code}, {"message", message}};
    // retry_after appears only for a positive wait, matching the Retry-After value.
    if (retryAfter > 0) body["retry_after"] = retryAfter;
    return Reply{status, body.dump(), retryAfter, {}, "application/json"};
}

AccountApi::Reply AccountApi::handle(const Request& request)
{
    const std::string_view path = request.target.substr(0, request.target.find('?'));
    try {
        // Expects a target accepted by handles(); dropping three characters then leaves a path
        // starting with '/'.
        return route(request, path.substr(3));  // after "/v1"
    } catch (const ApiError& e) {
        // ApiError and FormatError keep their own status and message. The generic handler below
        // logs the detail and sends only a fixed message.
        return error(e.status(), e.code(), e.what(), e.retryAfter());
    } catch (const FormatError& e) {
        return error(400, "bad_request", e.what());
    } catch (const std::exception& e) {
        log_.error("api " + std::string(request.method) + " " + std::string(path) + " failed: " + e.what());
        return error(500, "internal", "Something went wrong on the server.");
    }
}

AccountApi::Reply AccountApi::route(const Request& request, std::string_view path)
{
    const std::string_view m = request.method;
    const auto parts = segments(path);
    const std::size_t n = parts.size();
    // Indexes beyond the last segment read as empty, so checks such as at(2) never go out of
    // range.
    auto at = [&](std::size_t i) { return i < n ? parts[i] : std::string_view(); };

    // Which methods the path takes; empty when the path is unknown.
    std::string allow;
    if (n == 2 && at(0) == "auth" &&
        (at(1) == "login" || at(1) == "register" || at(1) == "refresh" || at(1) == "password"))
        allow = "POST";
    else if (n == 3 && at(0) == "auth" && at(1) == "oauth" && (at(2) == "google" || at(2) == "apple"))
        allow = "POST";
    else if (n == 3 && at(0) == "auth" && at(1) == "totp" && (at(2) == "setup" || at(2) == "confirm"))
        allow = "POST";
    else if (n == 1 && at(0) == "me")
        allow = "GET, DELETE";
    else if (n == 1 && (at(0) == "contacts" || at(0) == "sessions" || at(0) == "devices"))
        allow = "GET, POST";
    else if (n == 2 && at(0) == "contacts" && isId(at(1)))
        allow = "PATCH, DELETE";
    else if (n == 2 && at(0) == "devices" && isId(at(1)))
        allow = "PATCH";
    else if (n == 1 && at(0) == "blocklist")
        allow = "PUT";
    else if (n == 1 && at(0) == "telemetry")
        allow = "POST";
    if (allow.empty())
        return error(404, "not_found", "No such endpoint: " + std::string(m) + " /v1" + std::string(path));
    // A known path with another method gets 405 and the Allow value; for example, PUT on /me
    // answers with Allow: GET, DELETE.
    if (!listed(allow, m)) {
        Reply r = error(405, "method_not_allowed", std::string(m) + " is not allowed on /v1" + std::string(path));
        r.allow = allow;
        return r;
    }

    Json body = Json::object();
    // Only body-carrying methods parse a body. An empty body stays an empty object, so handlers
    // see {} instead of an error.
    if (m == "POST" || m == "PATCH" || m == "PUT") {
        if (!request.body.empty()) {
            // Parsing does not throw here; invalid text yields a discarded value, which is checked
            // next.
            body = Json::parse(request.body, nullptr, false);
            if (body.is_discarded()) return error(400, "bad_json", "The body is not valid JSON.");
            if (!body.is_object()) return error(400, "bad_request", "The body must be a JSON object.");
        }
    }

    // Without a token.
    if (at(0) == "auth" && at(1) == "login") return json(200, auth_.login(body, request.address));
    if (at(0) == "auth" && at(1) == "register") return json(201, auth_.registerAccount(body, request.address));
    if (at(0) == "auth" && at(1) == "oauth") return json(200, auth_.oauth(at(2), body));
    if (at(0) == "auth" && at(1) == "refresh") return json(200, auth_.refresh(body));
    if (at(0) == "telemetry") {
        telemetry_.accept(body, request.address);
        return noContent();
    }

    // Every route from here on needs a caller.
    const Caller caller = auth_.authenticate(request.authorization);
    if (at(0) == "auth" && at(1) == "password") return json(200, auth_.changePassword(caller, body));
    // Matching on at(2) is enough: among the allowed auth paths, only totp has setup or confirm as
    // its third segment.
    if (at(0) == "auth" && at(2) == "setup") return json(200, auth_.totpSetup(caller));
    if (at(0) == "auth" && at(2) == "confirm") {
        auth_.totpConfirm(caller, body);
        return noContent();
    }
    if (at(0) == "me") {
        if (m == "GET") return json(200, auth_.me(caller));
        // The only other method allowed on /me is DELETE.
        auth_.deleteAccount(caller);
        return noContent();
    }
    if (at(0) == "contacts") {
        if (n == 1)
            return m == "GET" ? json(200, data_.contacts(caller)) : json(201, data_.createContact(caller, body));
        if (m == "PATCH") return json(200, data_.updateContact(caller, at(1), body));
        // With an ID, only PATCH and DELETE pass the method check, so this is DELETE.
        data_.deleteContact(caller, at(1));
        return noContent();
    }
    if (at(0) == "sessions") {
        if (m == "GET") return json(200, data_.sessions(caller));
        data_.reportSession(caller, body);
        return noContent();
    }
    if (at(0) == "devices") {
        // An ID path allows only PATCH, which sets trust; without an ID, POST links a device. Both
        // answer 200.
        if (n == 2) return json(200, devices_.setTrusted(caller, at(1), body));
        return m == "GET" ? json(200, devices_.list(caller)) : json(200, devices_.link(caller, body));
    }
    // Every other route has returned above, so only PUT /blocklist reaches this line.
    data_.putBlocklist(caller, body);  // blocklist
    return noContent();
}

}  // namespace pv::server
