#pragma once

namespace pv {

// The operating-system permissions the host needs. All false until the native side answers a
// query; an unanswered query gives all false again.
struct PermissionStatus {
    bool screenCapture = false;
    bool accessibility = false;
    bool reported = false;  // the native side answered the query

    bool operator==(const PermissionStatus&) const = default;
};

}  // namespace pv
