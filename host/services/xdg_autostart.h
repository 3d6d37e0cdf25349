#pragma once

#include "host/services/autostart.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pv {

// Launch at log-in through an XDG autostart entry: <config>/autostart/peraview.desktop, whose Exec
// line starts the given executable with --background. A profile (PERAVIEW_PROFILE) has its own
// entry, peraview-<profile>.desktop, which starts the program in that profile. Any other entry named halcyonlink.desktop in
// that folder is removed whenever the setting is written. Main thread only.
class XdgAutostart final : public Autostart {
public:
    XdgAutostart(std::filesystem::path autostartFolder, std::filesystem::path executable, std::string profile = {});

    // The user's folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart), the running
    // executable and the current profile.
    static std::unique_ptr<XdgAutostart> create();

    bool setEnabled(bool enabled) override;
    bool isEnabled() override;

    std::filesystem::path entryPath() const
    {
        return folder_ / (profile_.empty() ? std::string("peraview.desktop") : "peraview-" + profile_ + ".desktop");
    }

    // The Exec value for this executable: the path quoted and escaped as desktop entries require,
    // then " --background"; nullopt for a path that an entry cannot hold (a control character).
    static std::optional<std::string> execLine(const std::string& executable);
    // The executable as an Exec argument, quoted only when it holds a reserved character (nullopt as
    // above), and the command that starts it in a profile
    // (a valid profile name needs no quoting).
    static std::optional<std::string> quotedExecutable(const std::string& executable);
    static std::optional<std::string> command(const std::string& executable, const std::string& profile);

private:
    bool write();

    std::filesystem::path folder_;
    std::filesystem::path executable_;
    std::string profile_;
};

}  // namespace pv
