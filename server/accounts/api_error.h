#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pv::server {

// An error answer of the account API: the HTTP status (400 or more) and the body
// {"code", "message"} (with "retry_after" in seconds when it is set).
class ApiError : public std::runtime_error {
public:
    ApiError(unsigned status, std::string code, const std::string& message, std::int64_t retryAfter = 0)
        : std::runtime_error(message), status_(status), code_(std::move(code)), retryAfter_(retryAfter)
    {
    }

    unsigned status() const { return status_; }
    const std::string& code() const { return code_; }
    std::int64_t retryAfter() const { return retryAfter_; }

private:
    unsigned status_;
    std::string code_;
    std::int64_t retryAfter_;
};

}  // namespace pv::server
