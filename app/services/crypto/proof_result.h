#pragma once

namespace pv {

// Outcome of checking an incoming connection request.
enum class ProofResult {
    invalid,    // no password matched
    session,    // proof made with the current session password
    permanent,  // proof made with the permanent password
    trusted,    // request of kind "trusted": no proof to check
};

}  // namespace pv
