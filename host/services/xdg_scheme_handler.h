#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pv {

// Makes peraview:// and halcyonlink:// links open this program: a desktop entry in the user's
// applications folder (peraview.desktop, or peraview-<profile>.desktop for a profile, which starts
// the program in that profile) and, when xdg-mime exists, the entry registered as the schemes'
// handler. The default installation always takes the schemes; a profile only when no handler is set
// or it already is the handler, so a test or demo profile never takes links from the real one.
// Main thread only.
class XdgSchemeHandler final {
public:
    // Runs a program with arguments: its standard output, or none when it could not run or failed.
    using Runner = std::function<std::optional<std::string>(const std::string& program,
                                                            const std::vector<std::string>& arguments)>;
    static constexpr const char* schemes[] = {"x-scheme-handler/peraview", "x-scheme-handler/halcyonlink"};

    XdgSchemeHandler(std::filesystem::path applicationsFolder, std::filesystem::path executable, std::string profile,
                     Runner run);
    // $XDG_DATA_HOME/applications (else ~/.local/share/applications), the running executable, the
    // current profile and xdg-mime found on the PATH (none: the entry is written, not registered).
    static std::unique_ptr<XdgSchemeHandler> create();

    std::string entryName() const;
    std::filesystem::path entryPath() const { return folder_ / entryName(); }
    // The entry's text; none for an executable path an entry cannot hold.
    std::optional<std::string> entryText() const;

    // Writes the entry when it is missing or differs, then registers it where allowed. False when the
    // entry could not be written; a failed registration is only logged.
    bool install();
    bool wroteEntryForTests() const { return wrote_; }

private:
    void registerHandler();

    std::filesystem::path folder_;
    std::filesystem::path executable_;
    std::string profile_;
    Runner run_;
    bool wrote_ = false;
};

}  // namespace pv
