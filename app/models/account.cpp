/*
 * Reads and writes an account as a JSON object with snake_case keys, and toJson writes all five of
 * them. For locale, the struct's default "fr" is passed to the reader as the fallback.
 */
#include "app/models/account.h"

#include "app/util/json_reader.h"

namespace pv {

Account Account::fromJson(const Json& json)
{
    const JsonReader r(json);
    Account a;
    a.id = r.text("id");
    a.email = r.string("email");
    a.displayName = r.string("display_name");
    a.totpEnabled = r.boolean("totp_enabled");
    a.locale = r.string("locale", a.locale);
    return a;
}

Json Account::toJson() const
{
    Json j = Json::object();
    j["id"] = id;
    j["email"] = email;
    j["display_name"] = displayName;
    j["totp_enabled"] = totpEnabled;
    j["locale"] = locale;
    return j;
}

}  // namespace pv
