#pragma once

#include "app/util/json.h"

#include <optional>
#include <string>
#include <vector>

namespace pv {

// The user's settings, persisted whole. A value type: change it through copyWith.
struct AppSettings {
    std::string displayName{};
    std::string locale = "fr";
    std::string themeMode = "system";  // "system", "light" or "dark"
    bool acceptsIncoming = true;
    bool autoLock = false;
    bool telemetry = true;
    std::vector<std::string> allowList{};  // when not empty, only these device IDs may call
    std::vector<std::string> blockList{};
    bool permanentPasswordSet = false;
    std::string qualityMode = "balanced";
    std::string deviceName{};  // replaces the computer name when not empty
    bool runInBackground = true;
    bool hideDockIcon = false;
    bool launchAtLogin = false;
    bool floatingSessionTools = false;
    bool showSessionStats = false;
    bool miniWhenHosted = true;
    std::string touchPointerMode{};  // "trackpad", "direct", anything else: by window size
    bool trustAccountDevices = false;
    bool autoAcceptSessionPassword = false;

    // Replacements for copyWith; an empty optional keeps the field. qualityMode, deviceName and
    // hideDockIcon are deliberately absent: only stored data sets them.
    struct Changes {
        std::optional<std::string> displayName{};
        std::optional<std::string> locale{};
        std::optional<std::string> themeMode{};
        std::optional<bool> acceptsIncoming{};
        std::optional<bool> autoLock{};
        std::optional<bool> telemetry{};
        std::optional<std::vector<std::string>> allowList{};
        std::optional<std::vector<std::string>> blockList{};
        std::optional<bool> permanentPasswordSet{};
        std::optional<bool> runInBackground{};
        std::optional<bool> launchAtLogin{};
        std::optional<bool> floatingSessionTools{};
        std::optional<bool> showSessionStats{};
        std::optional<bool> miniWhenHosted{};
        std::optional<std::string> touchPointerMode{};
        std::optional<bool> trustAccountDevices{};
        std::optional<bool> autoAcceptSessionPassword{};
    };

    AppSettings copyWith(const Changes& c) const;

    // Throws FormatError when the value is not an object or a key has the wrong JSON type.
    static AppSettings fromJson(const Json& json);
    // All twenty keys, always in the same order.
    Json toJson() const;

    bool operator==(const AppSettings&) const = default;
};

}  // namespace pv
