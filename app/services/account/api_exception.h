#pragma once

#include <stdexcept>
#include <string>

namespace pv {

// An error answer of the account service (status 400 or above), or a refusal made locally for the
// same reasons (not signed in).
class ApiException : public std::runtime_error {
public:
    ApiException(int status, std::string code, std::string message)
        : std::runtime_error("ApiException(" + std::to_string(status) + ", " + code + ", " + message + ")"),
          status_(status),
          code_(std::move(code)),
          message_(std::move(message))
    {
    }

    int status() const { return status_; }
    const std::string& code() const { return code_; }
    const std::string& message() const { return message_; }

private:
    int status_;
    std::string code_;
    std::string message_;
};

}  // namespace pv
