#pragma once

#include "app/util/json.h"

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace pv {

class JsonReader;

// What a controller may do in a session beyond watching. Travels by name.
enum class SessionRight {
    control,    // drive the mouse and keyboard
    files,      // browse and transfer files
    clipboard,  // share the clipboard
    audio,      // hear the host's sound
    record,     // record the session
};

inline constexpr std::array<SessionRight, 5> kAllSessionRights = {
    SessionRight::control, SessionRight::files, SessionRight::clipboard, SessionRight::audio, SessionRight::record};

std::string_view sessionRightName(SessionRight r);
// Exact, case-sensitive match of a name; no value for anything else.
std::optional<SessionRight> parseSessionRight(std::string_view name);
// Keeps the names that match a right, in order, and drops every other one.
std::vector<SessionRight> parseSessionRights(const std::vector<std::string>& names);

// A rights list on the wire: an array of names in list order.
Json sessionRightsToJson(const std::vector<SessionRight>& rights);
// Reads a rights list: each element is taken as text and unknown names are dropped; missing gives
// an empty list; a value that is not a list throws FormatError.
std::vector<SessionRight> readSessionRights(const JsonReader& reader, std::string_view key);

}  // namespace pv
