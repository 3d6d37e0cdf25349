/*
 * Produces the session password, preferring the core library's and otherwise drawing six
 * characters from the alphabet.
 */
#include "app/services/ids/session_passwords.h"

#include "app/services/ids/core_ffi.h"
#include "app/util/secure_random.h"

namespace pv {

// The count is checked at compile time, so an edit to the alphabet that changes its size stops the
// build.
static_assert(SessionPasswords::alphabet.size() == 56);

std::string SessionPasswords::generate()
{
    return generate(CoreFfi::instance());
}

std::string SessionPasswords::generate(const CoreFfi& core)
{
    if (std::optional<std::string> fromLibrary = core.generateSessionPassword()) return std::move(*fromLibrary);
    std::string out;
    for (std::size_t i = 0; i < length; ++i)
        out += alphabet[secure_random::uniform(static_cast<std::uint32_t>(alphabet.size()))];
    return out;
}

}  // namespace pv
