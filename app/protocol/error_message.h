#pragma once

#include "app/protocol/signaling_message.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace pv {

// A failure reported by the service, and the error value of the whole signaling layer: thrown by
// value and caught as `const ErrorMessage&` (or as std::exception, whose what() is toString()).
class ErrorMessage final : public SignalingMessage, public std::exception {
public:
    static constexpr std::string_view kType = "error";

    std::optional<std::string> req;  // the request it refers to
    std::string code = "internal";   // the failure reason callers use
    std::string message;
    std::int64_t retryAfter = 0;  // seconds

    ErrorMessage() = default;
    ErrorMessage(std::string code, std::string message, std::int64_t retryAfter = 0,
                 std::optional<std::string> req = std::nullopt);

    // "ErrorMessage(code: message)", with ", retry in Ns" before the parenthesis when N >= 1.
    std::string toString() const;
    const char* what() const noexcept override;

    std::string_view type() const override { return kType; }
    // "req" (or null), "code", "message", "retry_after".
    Json toJson() const override;
    // "retry_after" is truncated to an integer; throws FormatError on a wrong JSON type.
    static ErrorMessage fromJson(const Json& json);

private:
    mutable std::string what_;
};

}  // namespace pv
