#pragma once

#include "app/util/json.h"

#include <map>
#include <optional>
#include <string>

namespace pv::server {

// Calls the account API of a running server for tests: one HTTP(S) connection per call,
// certificates checked against `caFile`.
class ApiCaller final {
public:
    struct Response {
        unsigned status = 0;
        std::string text;
        Json body;  // the text as JSON, or null when it is none
        std::map<std::string, std::string> headers;

        // The error code of an error answer ("" otherwise).
        std::string code() const
        {
            return body.is_object() && body.contains("code") ? body["code"].get<std::string>() : "";
        }
    };

    // `wsUrl` is the server's WebSocket URL; the API is on the same host and port.
    ApiCaller(const std::string& wsUrl, std::string caFile);

    Response call(const std::string& method, const std::string& path, const std::optional<Json>& body = std::nullopt,
                  const std::string& accessToken = "") const;
    // The body sent as it is.
    Response raw(const std::string& method, const std::string& path, const std::string& body,
                 const std::string& accessToken = "") const;

private:
    bool tls_;
    std::string host_, port_, caFile_;
};

}  // namespace pv::server
