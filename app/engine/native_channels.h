#pragma once

namespace pv::native_channels {

// The only two ways from the application to the host program's native services.
inline constexpr const char* input = "com.peraview/input";  // input, screens, privacy screen, screenshots
inline constexpr const char* app = "com.peraview/app";      // launch at log-in

}  // namespace pv::native_channels
