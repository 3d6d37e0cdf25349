#pragma once

#include "app/models/screen_info.h"
#include "app/models/session_right.h"
#include "app/util/bytes.h"
#include "app/util/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pv {

// The messages of a session's "control" channel, one struct per tag ("t"). Values as they travel:
// coordinates are fractions (0–1) of the host picture, names are the wire names. toJson() writes "t"
// first, then the keys in the order below. fromJson() reads strictly: a key of the wrong JSON type
// throws FormatError; a missing key (or null) gives the default shown, except where "required" says.

// ---- controller → host -------------------------------------------------------------------------

// The controller's control channel opened: the host answers with host_info, screens and rights.
struct ControlHello {
    static constexpr std::string_view tag = "hello";
    Json toJson() const;
    static ControlHello fromJson(const Json& json);
    bool operator==(const ControlHello&) const = default;
};

struct ControlMouseMove {
    static constexpr std::string_view tag = "mouse_move";
    double x = 0, y = 0;
    Json toJson() const;
    static ControlMouseMove fromJson(const Json& json);
    bool operator==(const ControlMouseMove&) const = default;
};

// "mouse_down" or "mouse_up".
struct ControlMouseButton {
    static constexpr std::string_view downTag = "mouse_down";
    static constexpr std::string_view upTag = "mouse_up";
    bool down = false;
    double x = 0, y = 0;
    std::string button{};  // "left", "right", "middle", "back", "forward"
    std::string_view tag() const { return down ? downTag : upTag; }
    Json toJson() const;
    static ControlMouseButton fromJson(const Json& json, bool down);
    bool operator==(const ControlMouseButton&) const = default;
};

struct ControlWheel {
    static constexpr std::string_view tag = "wheel";
    double x = 0, y = 0, dx = 0, dy = 0;
    Json toJson() const;
    static ControlWheel fromJson(const Json& json);
    bool operator==(const ControlWheel&) const = default;
};

// "key_down" or "key_up": a USB HID usage, the text it types (null when none) and the modifiers.
struct ControlKey {
    static constexpr std::string_view downTag = "key_down";
    static constexpr std::string_view upTag = "key_up";
    bool down = false;
    std::int64_t code = 0;  // numbers are truncated
    std::optional<std::string> text{};
    std::vector<std::string> mods{};  // a list of strings
    std::string_view tag() const { return down ? downTag : upTag; }
    Json toJson() const;
    static ControlKey fromJson(const Json& json, bool down);
    bool operator==(const ControlKey&) const = default;
};

struct ControlKeyCombo {
    static constexpr std::string_view tag = "key_combo";
    std::string name{};  // "ctrl_alt_del", "lock", …
    Json toJson() const;
    static ControlKeyCombo fromJson(const Json& json);
    bool operator==(const ControlKeyCombo&) const = default;
};

// Blocks (or unblocks) the host's own keyboard and mouse.
struct ControlBlockInput {
    static constexpr std::string_view tag = "block_input";
    bool on = false;
    Json toJson() const;
    static ControlBlockInput fromJson(const Json& json);
    bool operator==(const ControlBlockInput&) const = default;
};

struct ControlSelectScreen {
    static constexpr std::string_view tag = "select_screen";
    std::int64_t index = 0;
    Json toJson() const;
    static ControlSelectScreen fromJson(const Json& json);
    bool operator==(const ControlSelectScreen&) const = default;
};

struct ControlQuality {
    static constexpr std::string_view tag = "quality";
    std::string mode{};  // "fluid", "balanced", "quality"
    Json toJson() const;
    static ControlQuality fromJson(const Json& json);
    bool operator==(const ControlQuality&) const = default;
};

// Covers (or uncovers) the host's monitors.
struct ControlPrivacy {
    static constexpr std::string_view tag = "privacy";
    bool on = false;
    Json toJson() const;
    static ControlPrivacy fromJson(const Json& json);
    bool operator==(const ControlPrivacy&) const = default;
};

// Asks the host for a screenshot (answered with screenshot_data or screenshot_part pieces).
struct ControlScreenshotRequest {
    static constexpr std::string_view tag = "screenshot";
    Json toJson() const;
    static ControlScreenshotRequest fromJson(const Json& json);
    bool operator==(const ControlScreenshotRequest&) const = default;
};

// The controller reports that it records the session (or stopped).
struct ControlRecord {
    static constexpr std::string_view tag = "record";
    bool on = false;
    Json toJson() const;
    static ControlRecord fromJson(const Json& json);
    bool operator==(const ControlRecord&) const = default;
};

// Asks for the host's device token (answered with link_token).
struct ControlLinkRequest {
    static constexpr std::string_view tag = "link_request";
    Json toJson() const;
    static ControlLinkRequest fromJson(const Json& json);
    bool operator==(const ControlLinkRequest&) const = default;
};

// The controller linked the host to its account.
struct ControlLinked {
    static constexpr std::string_view tag = "linked";
    Json toJson() const;
    static ControlLinked fromJson(const Json& json);
    bool operator==(const ControlLinked&) const = default;
};

// ---- both ways -----------------------------------------------------------------------------------

struct ControlChat {
    static constexpr std::string_view tag = "chat";
    std::string text{};
    std::optional<std::int64_t> ts{};  // milliseconds since the epoch, when sent
    Json toJson() const;
    static ControlChat fromJson(const Json& json);
    bool operator==(const ControlChat&) const = default;
};

struct ControlClipboard {
    static constexpr std::string_view tag = "clipboard";
    std::optional<std::string> mime{};  // "text/plain"
    std::string data{};
    Json toJson() const;
    static ControlClipboard fromJson(const Json& json);
    bool operator==(const ControlClipboard&) const = default;
};

struct ControlEnd {
    static constexpr std::string_view tag = "end";
    std::string reason{};
    Json toJson() const;
    static ControlEnd fromJson(const Json& json);
    bool operator==(const ControlEnd&) const = default;
};

// ---- host → controller -------------------------------------------------------------------------

struct ControlHostInfo {
    static constexpr std::string_view tag = "host_info";
    std::string platform{};
    Json toJson() const;
    static ControlHostInfo fromJson(const Json& json);
    bool operator==(const ControlHostInfo&) const = default;
};

struct ControlScreens {
    static constexpr std::string_view tag = "screens";
    std::vector<ScreenInfo> items{};  // each read as ScreenInfo (an item that is not an object throws)
    Json toJson() const;
    static ControlScreens fromJson(const Json& json);
    bool operator==(const ControlScreens&) const = default;
};

// The rights in force; unknown names are dropped (a list that is not a list throws).
struct ControlRights {
    static constexpr std::string_view tag = "rights";
    std::vector<SessionRight> rights{};
    Json toJson() const;
    static ControlRights fromJson(const Json& json);
    bool operator==(const ControlRights&) const = default;
};

// The host's pointer shape for a controller that draws the pointer itself. "w", "h", "hx", "hy" and
// "png" (Base64 of PNG bytes) are required; numbers are truncated.
struct ControlCursor {
    static constexpr std::string_view tag = "cursor";
    std::optional<std::int64_t> id{};  // the native shape's serial
    std::int64_t w = 0, h = 0, hx = 0, hy = 0;
    std::int64_t sw = 0;  // the screen width the shape was made for; 0: unknown
    Bytes png{};
    Json toJson() const;
    static ControlCursor fromJson(const Json& json);
    bool operator==(const ControlCursor&) const = default;
};

// A whole screenshot in one message; none without "png".
struct ControlScreenshotData {
    static constexpr std::string_view tag = "screenshot_data";
    std::optional<Bytes> png{};  // Base64 on the wire
    Json toJson() const;
    static ControlScreenshotData fromJson(const Json& json);
    bool operator==(const ControlScreenshotData&) const = default;
};

// One piece of a screenshot too large for one message. "id", "seq" and "png" are required. The piece
// stays Base64 text here: the receiver decides what an undecodable piece does to the whole.
struct ControlScreenshotPart {
    static constexpr std::string_view tag = "screenshot_part";
    std::int64_t id = 0;
    std::int64_t seq = 0;  // from 0
    bool last = false;
    std::string png{};
    Json toJson() const;
    static ControlScreenshotPart fromJson(const Json& json);
    bool operator==(const ControlScreenshotPart&) const = default;
};

// The answer to link_request: the device token, or a refusal.
struct ControlLinkToken {
    static constexpr std::string_view tag = "link_token";
    std::optional<std::string> deviceToken{};  // "device_token", null when refused
    bool refused = false;
    Json toJson() const;
    static ControlLinkToken fromJson(const Json& json);
    bool operator==(const ControlLinkToken&) const = default;
};

}  // namespace pv
