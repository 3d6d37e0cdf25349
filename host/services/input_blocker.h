#pragma once

namespace pv {

// Blocks the local user's keyboard and mouse while injected input keeps working. The destructor
// unblocks. Main thread only.
class InputBlocker {
public:
    virtual ~InputBlocker() = default;

    virtual void setBlocked(bool blocked) = 0;
};

}  // namespace pv
