#pragma once

namespace pv::bench {

// Glass to glass through the real programs: a peraview-server, the host program on this display, the
// controller program on a second display, the session started through the controller's window.
// Idle, busy (moving bars) and busy (noise) phases of `seconds` each; 0 when every phase saw flips.
int measureThroughPrograms(int seconds);

// The same session on an impaired loopback (needs root in a loopback-only namespace, tc and nft):
// free, then the host-to-controller direction at 3 Mbit/s with a 50-ms queue and 1 % UDP loss for
// `shapedSeconds`, then a 10-s cut,
// then free again; freezes, delays, the send rate's fall and climb, and the resume after the cut.
int measureImpairedLink(int shapedSeconds);

}  // namespace pv::bench
