#pragma once

#include <QString>

#include <optional>

namespace pv {

// An installation's profile. PERAVIEW_PROFILE=name makes a separate installation on the same
// machine: its own configuration folder, preferences, secure-storage service, single-instance name
// and hardware-identity input. Without it (or with an empty value) everything is the default one.
class Profile final {
public:
    // From PERAVIEW_PROFILE. A name other than 1–32 of [A-Za-z0-9_-] is refused (it ends up in paths
    // and service names): the reason is returned instead.
    static std::optional<QString> loadFromEnvironment();
    static bool isValidName(const QString& name);

    // "" for the default profile.
    static QString name();
    static void setNameForTests(const QString& name);

    // "peraview", or "peraview-<name>".
    static QString suffixed(const QString& base);
};

}  // namespace pv
