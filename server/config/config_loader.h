#pragma once

#include "server/config/server_config.h"

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pv::server {

// A setting that is missing, malformed or not allowed; what() is the message for the operator.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// --help or --version: the text to print, and the program ends with code 0.
struct ConfigExit {
    std::string text;
};

// Reads the command line (CLI11), then PERAVIEW_SERVER_<OPTION> environment variables, then the
// TOML file of --config; the first that sets an option wins. Lists from the environment are
// comma-separated. Throws ConfigError or ConfigExit.
class ConfigLoader final {
public:
    using Environment = std::function<std::optional<std::string>(const std::string& name)>;

    explicit ConfigLoader(Environment env);

    ServerConfig load(const std::vector<std::string>& args) const;

    // The process environment.
    static Environment processEnvironment();
    // $XDG_DATA_HOME/peraview-server (or ~/.local/share/peraview-server).
    std::string dataDir() const;

private:
    Environment env_;
};

}  // namespace pv::server
