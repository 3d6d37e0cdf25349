#pragma once

#include "app/engine/method_value.h"

#include <string>
#include <utility>

namespace pv {

// An error answer: a short machine-readable code, a message for people and optional details.
struct MethodError {
    std::string code;
    std::string message;
    MethodValue details;

    bool operator==(const MethodError&) const = default;
};

// What a method call came back with: a value, an error, or "not implemented" (also the answer when
// the channel has no handler at all). Default-constructed: not implemented.
class MethodResponse {
public:
    enum class Kind { Success, Error, NotImplemented };

    MethodResponse() = default;
    static MethodResponse success(MethodValue value) { return MethodResponse(Kind::Success, std::move(value), {}); }
    static MethodResponse failure(MethodError error) { return MethodResponse(Kind::Error, {}, std::move(error)); }
    static MethodResponse notImplemented() { return {}; }

    Kind kind() const { return kind_; }
    bool isSuccess() const { return kind_ == Kind::Success; }
    bool isError() const { return kind_ == Kind::Error; }
    bool isNotImplemented() const { return kind_ == Kind::NotImplemented; }
    // The success value (null for the other kinds).
    const MethodValue& value() const { return value_; }
    MethodValue takeValue() { return std::move(value_); }
    // The error (empty for the other kinds).
    const MethodError& error() const { return error_; }

    bool operator==(const MethodResponse&) const = default;

private:
    MethodResponse(Kind kind, MethodValue value, MethodError error)
        : kind_(kind), value_(std::move(value)), error_(std::move(error))
    {
    }
    Kind kind_ = Kind::NotImplemented;
    MethodValue value_;
    MethodError error_;
};

}  // namespace pv
