// peraview-server: the signaling service and the account service. Reads its settings, prepares TLS
// and the store, serves until SIGINT or SIGTERM.
#include "server/config/config_loader.h"
#include "server/log/server_log.h"
#include "server/net/dev_certificate.h"
#include "server/net/server.h"
#include "server/store/store_backend.h"

#include <sys/resource.h>

#include <cstdio>
#include <iostream>

namespace {

// Every socket is a descriptor: take all the process may have.
void raiseDescriptorLimit(pv::server::ServerLog& log)
{
    rlimit limit{};
    // If getrlimit fails or the soft limit already equals the hard limit, nothing is changed.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    // A failure only warns; the server still starts with the lower limit.
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) log.warn("cannot raise the open-file limit");
}

}  // namespace

int main(int argc, char** argv)
{
    using namespace pv::server;
    ServerConfig config;
    const ConfigLoader loader(ConfigLoader::processEnvironment());
    try {
        // argv[0] is skipped, so the loader sees only the options.
        config = loader.load(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ConfigExit& e) {
        std::cout << e.text;
        // Exit codes: 0 after --help or --version, 2 for a bad setting, 1 for a failure after the
        // settings are loaded.
        return 0;
    } catch (const ConfigError& e) {
        std::cerr << "peraview-server: " << e.what() << "\n(see peraview-server --help)\n";
        return 2;
    }

    // The log exists only after loading because its level comes from the settings, which is why
    // setting errors are written straight to std::cerr above.
    ServerLog log(config.logLevel);
    raiseDescriptorLimit(log);
    try {
        if (config.tlsMode == TlsMode::devCert) {
            const DevCertificate dev = DevCertificate::ensure(config.devCertDir);
            // devCertDir is set to the folder that holds the server certificate, the one ensure
            // wrote to, so later code reads the files from there.
            config.devCertDir = dev.certFile.parent_path().string();
            std::cout << "CA certificate: " << dev.caFile.string() << std::endl;
        }
        // stores is declared before server, so the server is destroyed first and never outlives
        // the store backend it uses.
        const auto stores = openStoreBackend(config.dbPath, config.dbPoolSize);
        log.info("database " + stores->description());
        Server server(config, stores->all(), log);
        // The value run returns becomes the exit code; the callback prints a URL the server
        // listens on.
        return server.run([](const std::string& url) { std::cout << "listening on " << url << std::endl; });
    } catch (const std::exception& e) {
        // Any exception from certificate setup, opening the store or running the server is logged
        // and ends the process with code 1.
        log.error(e.what());
        return 1;
    }
}
