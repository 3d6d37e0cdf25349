#pragma once

#include "host/services/autostart.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace pv {

// Launch at log-in through an XDG autostart entry: <config>/autostart/peraview.desktop, whose Exec
// line starts the given executable with --background. Any other entry named halcyonlink.desktop in
// that folder is removed whenever the setting is written. Main thread only.
class XdgAutostart final : public Autostart {
public:
    XdgAutostart(std::filesystem::path autostartFolder, std::filesystem::path executable);

    // The user's folder ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart) and the running
    // executable.
    static std::unique_ptr<XdgAutostart> create();

    bool setEnabled(bool enabled) override;
    bool isEnabled() override;

    std::filesystem::path entryPath() const { return folder_ / "peraview.desktop"; }

    // The Exec value for this executable: the path quoted and escaped as desktop entries require,
    // then " --background"; nullopt for a path that an entry cannot hold (a control character).
    static std::optional<std::string> execLine(const std::string& executable);

private:
    bool write();

    std::filesystem::path folder_;
    std::filesystem::path executable_;
};

}  // namespace pv
