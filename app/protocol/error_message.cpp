/*
 * Builds, formats and converts the service's error value. The constructor fills the fields,
 * toString() formats them, and what() stores that text in what_ so the pointer it returns stays
 * valid until the next call. toJson() and fromJson() map the four wire keys both ways.
 */
#include "app/protocol/error_message.h"

#include "app/util/json_reader.h"

namespace pv {

ErrorMessage::ErrorMessage(std::string code, std::string message, std::int64_t retryAfter,
                           std::optional<std::string> req)
    : req(std::move(req)), code(std::move(code)), message(std::move(message)), retryAfter(retryAfter)
{
}

std::string ErrorMessage::toString() const
{
    std::string s = "ErrorMessage(" + code + ": " + message;
    // A retryAfter of 0 or less adds nothing; 5 gives "ErrorMessage(busy: full, retry in 5s)".
    if (retryAfter >= 1) s += ", retry in " + std::to_string(retryAfter) + "s";
    return s + ")";
}

const char* ErrorMessage::what() const noexcept
{
    // what() is noexcept, so if building the text throws (for example on allocation), it returns a
    // fixed literal instead.
    try {
        what_ = toString();
        return what_.c_str();
    } catch (...) {
        return "ErrorMessage";
    }
}

Json ErrorMessage::toJson() const
{
    Json j = Json::object();
    j["req"] = req ? Json(*req) : Json(nullptr);
    j["code"] = code;
    j["message"] = message;
    j["retry_after"] = retryAfter;
    return j;
}

ErrorMessage ErrorMessage::fromJson(const Json& json)
{
    const JsonReader r(json);
    ErrorMessage m;
    m.req = r.optionalString("req");
    // Passing m.code as the default keeps "internal" when the key is missing.
    m.code = r.string("code", m.code);
    m.message = r.string("message");
    m.retryAfter = r.integer("retry_after");
    return m;
}

}  // namespace pv
