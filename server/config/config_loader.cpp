/*
 * Builds ServerConfig from the command line, the environment and a TOML file. One table of Option
 * entries drives all three sources: CLI11 fills the cli fields, then each unset option takes its
 * PERAVIEW_SERVER_ variable, and the --config file fills whatever is still unset. Once resolved,
 * every value is parsed, range-checked and cross-checked, for example TLS modes, TURN settings and
 * the requirement that Redis use PostgreSQL. Every invalid value ends in ConfigError. Help and
 * version requests end in ConfigExit carrying the text to print.
 */
#include "server/config/config_loader.h"

#include "server/config/redis_address.h"
#include "server/store/store_backend.h"

#include <toml++/toml.h>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace pv::server {
namespace {

// text holds one string, list holds repeatable values, and flag is a switch without a value.
enum class Kind { text, list, flag };

// One option, and where its value came from. The first source that sets it wins.
struct Option {
    Option(const char* n, Kind k, const char* h, const char* g = "Service") : name(n), kind(k), help(h), group(g) {}

    const char* name;  // without the leading dashes
    Kind kind;
    const char* help;
    const char* group;
    // Filled by CLI11 during parsing; the resolved values are set, text and list below.
    std::string cliText;
    std::vector<std::string> cliList;
    bool cliFlag = false;
    CLI::Option* cli = nullptr;
    // Resolved.
    bool set = false;
    std::string text;
    std::vector<std::string> list;
};

std::string envName(std::string_view option)
{
    std::string name = "PERAVIEW_SERVER_";
    // Dashes become underscores and letters are upper-cased: "turn-secret" becomes
    // PERAVIEW_SERVER_TURN_SECRET.
    for (char c : option) name += c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

// Splits on commas, trims spaces and tabs, and drops empty items: " a, ,b " gives ["a", "b"].
std::vector<std::string> splitList(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto comma = text.find(',', start);
        std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // An item of only blanks is erased completely here, so it is then skipped as empty.
        item.erase(0, item.find_first_not_of(" \t"));
        item.erase(item.find_last_not_of(" \t") + 1);
        if (!item.empty()) out.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

bool parseBool(const std::string& name, const std::string& text)
{
    std::string t = text;
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    if (t == "1" || t == "true" || t == "yes" || t == "on") return true;
    // An empty value counts as false, so an environment variable set to "" turns a flag off.
    if (t == "0" || t == "false" || t == "no" || t == "off" || t.empty()) return false;
    throw ConfigError("--" + name + ": expected true or false, got \"" + text + "\"");
}

template <class T>
T parseNumber(const std::string& name, const std::string& text, T min, T max)
{
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number within min..max inclusive; "10s", " 10" and "-1" against a
    // minimum of 1 are all rejected.
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        throw ConfigError("--" + name + ": expected a number from " + std::to_string(min) + " to " +
                          std::to_string(max) + ", got \"" + text + "\"");
    return value;
}

std::string tomlScalar(const std::string& key, const toml::node& node)
{
    if (auto s = node.as_string()) return s->get();
    if (auto i = node.as_integer()) return std::to_string(i->get());
    if (auto b = node.as_boolean()) return b->get() ? "true" : "false";
    // Floats are written with six decimals, such as "1.500000", which the integer options then
    // reject.
    if (auto f = node.as_floating_point()) return std::to_string(f->get());
    throw ConfigError("config key " + key + ": expected a single value");
}

void checkUrls(const std::vector<std::string>& urls, std::initializer_list<std::string_view> schemes,
               const char* option)
{
    for (const std::string& url : urls) {
        const bool ok = std::any_of(schemes.begin(), schemes.end(), [&](std::string_view s) {
            // The URL must be longer than its scheme, so a bare "stun:" is refused.
            return url.size() > s.size() && url.compare(0, s.size(), s) == 0;
        });
        if (!ok) throw ConfigError(std::string("--") + option + ": \"" + url + "\" is not a " + option + " URL");
    }
}

// "PROVIDER ISSUER AUDIENCE JWKS", separated by white space.
OAuthIssuer parseOAuthIssuer(const std::string& text)
{
    std::vector<std::string> parts;
    std::size_t i = 0;
    // Splits on runs of spaces and tabs, so extra blanks between fields are allowed.
    while (i < text.size()) {
        const auto start = text.find_first_not_of(" \t", i);
        if (start == std::string::npos) break;
        const auto end = text.find_first_of(" \t", start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        i = end == std::string::npos ? text.size() : end;
    }
    if (parts.size() != 4)
        throw ConfigError("--oauth: expected \"PROVIDER ISSUER AUDIENCE JWKS\", got \"" + text + "\"");
    OAuthIssuer o{parts[0], parts[1], parts[2], parts[3]};
    if (o.provider != "google" && o.provider != "apple")
        throw ConfigError("--oauth: the provider is google or apple, not \"" + o.provider + "\"");
    // A JWKS given as a file is checked for existence now, at load time.
    if (o.jwks.rfind("https://", 0) != 0 && !std::filesystem::is_regular_file(o.jwks))
        throw ConfigError("--oauth: the JWKS \"" + o.jwks + "\" is neither an https:// URL nor a file");
    return o;
}

}  // namespace

ConfigLoader::ConfigLoader(Environment env) : env_(std::move(env)) {}

ConfigLoader::Environment ConfigLoader::processEnvironment()
{
    // Reads the real process environment; the constructor accepts any lookup function, so load can
    // also run against other sources.
    return [](const std::string& name) -> std::optional<std::string> {
        const char* v = std::getenv(name.c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    };
}

std::string ConfigLoader::dataDir() const
{
    // XDG_DATA_HOME is used only when it is an absolute path. Otherwise the folder falls back to
    // HOME, or to "." when HOME is missing or empty: HOME=/home/u gives
    // /home/u/.local/share/peraview-server.
    if (auto xdg = env_("XDG_DATA_HOME"); xdg && !xdg->empty() && xdg->front() == '/') return *xdg + "/peraview-server";
    const auto home = env_("HOME");
    return (home && !home->empty() ? *home : std::string(".")) + "/.local/share/peraview-server";
}

ServerConfig ConfigLoader::load(const std::vector<std::string>& args) const
{
    // The options without a group argument are listed under "Service". Help text defaults here
    // must match the defaults in ServerConfig, because load only assigns options that were set.
    std::vector<Option> options = {
        {"config", Kind::text, "TOML file with any of these options (keys as below, '-' or '_')"},
        {"listen", Kind::text, "Address and port to listen on (default 127.0.0.1:8443)"},
        {"db", Kind::text,
         "SQLite database file (default under the XDG data folder), or a postgresql:// URL shared by several nodes "
         "(prefer the environment when it holds a password)"},
        {"db-pool", Kind::text, "Database connections and store threads (default 4)"},
        {"redis", Kind::text,
         "redis://[:PASSWORD@]HOST:PORT of the Redis that several nodes share (who is online where); none: one node",
         "Several nodes"},
        {"tls-cert", Kind::text, "PEM certificate chain", "TLS (choose one)"},
        {"tls-key", Kind::text, "PEM private key of --tls-cert", "TLS (choose one)"},
        {"dev-cert", Kind::text, "Create once a self-signed CA and a localhost certificate in DIR and serve with it",
         "TLS (choose one)"},
        {"plain", Kind::flag, "No TLS (ws:// and http://); loopback addresses only", "TLS (choose one)"},
        {"stun", Kind::list, "STUN server URL handed to clients (repeatable)", "ICE servers"},
        {"turn", Kind::list, "TURN server URL handed to clients with time-limited credentials (repeatable)",
         "ICE servers"},
        {"turn-secret", Kind::text, "Shared secret of the TURN server's REST API (prefer the environment)",
         "ICE servers"},
        {"turn-ttl", Kind::text, "Lifetime of TURN credentials in seconds (default 86400)", "ICE servers"},
        {"log-level", Kind::text, "trace, debug, info, warn or error (default info)"},
        {"threads", Kind::text, "I/O threads (default: number of CPUs, at least 2)"},
        {"idle-timeout", Kind::text, "Seconds of silence after which a socket is closed (default 60)", "Limits"},
        {"max-frame", Kind::text, "Largest accepted frame in bytes (default 262144)", "Limits"},
        {"message-rate", Kind::text, "Messages per second one socket may send on average (default 20)", "Limits"},
        {"message-burst", Kind::text, "Messages one socket may send in a burst (default 200)", "Limits"},
        {"access-ttl", Kind::text, "Lifetime of access tokens in seconds (default 900)", "Accounts"},
        {"refresh-ttl", Kind::text, "Lifetime of refresh tokens in seconds (default 2592000, 30 days)", "Accounts"},
        {"argon2-memory", Kind::text, "Argon2id memory per password hash in KiB (default 65536)", "Accounts"},
        {"argon2-iterations", Kind::text, "Argon2id passes (default 3)", "Accounts"},
        {"argon2-parallelism", Kind::text, "Argon2id lanes (default 1)", "Accounts"},
        {"data-key", Kind::text,
         "File holding the key that seals TOTP secrets; created when missing (default data.key beside the "
         "SQLite database, or in the XDG data folder); every node of one database needs the same key",
         "Accounts"},
        {"oauth", Kind::list,
         "External sign-in issuer \"PROVIDER ISSUER AUDIENCE JWKS\" (provider google or apple; "
         "JWKS an https:// URL or a file; repeatable)",
         "Accounts"},
        {"oauth-ca", Kind::text, "Extra CA file trusted for https:// JWKS URLs", "Accounts"},
        {"register-limit", Kind::text, "Accounts one client address may create per hour (default 10)", "Accounts"},
        {"api-threads", Kind::text, "Threads of the account API (default 2)", "Accounts"},
    };

    CLI::App app{
        "peraview-server: the Peraview signaling service (WSS /v1/ws) and account service (HTTPS /v1/...) "
        "on one port. Every option can also be set "
        "through the environment as PERAVIEW_SERVER_<OPTION> (e.g. PERAVIEW_SERVER_TURN_SECRET) or in "
        "the --config file; the command line wins, then the environment, then the file.",
        "peraview-server"};
    app.set_version_flag("--version", "peraview-server 0.1.0");
    // CLI11 keeps pointers to each option's cliText, cliList and cliFlag, so the options vector
    // must not grow or move after this loop.
    for (Option& o : options) {
        const std::string flag = std::string("--") + o.name;
        std::string desc = std::string(o.help) + "  [env " + envName(o.name) + "]";
        if (o.kind == Kind::flag)
            o.cli = app.add_flag(flag, o.cliFlag, desc);
        else if (o.kind == Kind::list)
            o.cli = app.add_option(flag, o.cliList, desc);
        else
            o.cli = app.add_option(flag, o.cliText, desc);
        o.cli->group(o.group);
        if (std::string_view(o.name) == "dev-cert")
            o.cli->type_name("DIR");
        else if (std::string_view(o.name) == "listen")
            o.cli->type_name("ADDR:PORT");
        else if (std::string_view(o.name) == "stun" || std::string_view(o.name) == "turn")
            o.cli->type_name("URL");
    }

    // CLI11 expects argv[0] to be the program name, so one is put first ahead of the given
    // arguments.
    std::vector<const char*> argv{"peraview-server"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::CallForHelp&) {
        throw ConfigExit{app.help()};
    } catch (const CLI::CallForVersion&) {
        throw ConfigExit{"peraview-server 0.1.0\n"};
    } catch (const CLI::ParseError& e) {
        throw ConfigError(e.what());
    }

    // Command line, then environment.
    for (Option& o : options) {
        // count() is nonzero only when the option appeared on the command line. A given flag
        // resolves to the text "true", so parseBool can treat every source alike.
        if (o.cli->count() > 0) {
            o.set = true;
            o.text = o.kind == Kind::flag ? (o.cliFlag ? "true" : "false") : o.cliText;
            o.list = o.cliList;
        } else if (auto v = env_(envName(o.name))) {
            o.set = true;
            o.text = *v;
            // List options from the environment are comma-separated, as in "stun:a,stun:b".
            if (o.kind == Kind::list) o.list = splitList(*v);
        }
    }
    // The name must be one of the table's names; every call in this function uses such a name.
    auto find = [&](std::string_view name) -> Option& {
        return *std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.name == name; });
    };

    // Then the file.
    if (const Option& file = find("config"); file.set) {
        toml::table table;
        try {
            table = toml::parse_file(file.text);
        } catch (const toml::parse_error& e) {
            throw ConfigError("config file " + file.text + ": " + std::string(e.description()));
        }
        for (auto&& [key, node] : table) {
            std::string name(key.str());
            // Underscores become dashes, so turn_secret and turn-secret name the same option.
            std::replace(name.begin(), name.end(), '_', '-');
            auto it = std::find_if(options.begin(), options.end(), [&](const Option& o) { return o.name == name; });
            // Unknown keys are errors even when the option was already set elsewhere, and the file
            // cannot name another config file.
            if (it == options.end() || name == "config")
                throw ConfigError("config file " + file.text + ": unknown key \"" + std::string(key.str()) + "\"");
            if (it->set) continue;
            it->set = true;
            if (it->kind == Kind::list) {
                // A list option accepts either a TOML array or a single comma-separated string.
                if (auto arr = node.as_array()) {
                    for (auto&& item : *arr) it->list.push_back(tomlScalar(name, item));
                } else {
                    it->list = splitList(tomlScalar(name, node));
                }
            } else {
                it->text = tomlScalar(name, node);
            }
        }
    }

    ServerConfig c;
    const std::string listen = find("listen").set ? find("listen").text : "127.0.0.1:8443";
    if (!parseListenAddress(listen, c.listenHost, c.listenPort))
        throw ConfigError("--listen: \"" + listen + "\" is not ADDR:PORT with a numeric address (or localhost)");
    // Without --db, the SQLite file goes under dataDir(); a value set but empty is refused below.
    c.dbPath = find("db").set ? find("db").text : dataDir() + "/peraview.db";
    if (c.dbPath.empty()) throw ConfigError("--db: empty path");
    if (find("db-pool").set) c.dbPoolSize = parseNumber<int>("db-pool", find("db-pool").text, 1, 256);
    // An unset option has empty text, which leaves the service in single-node mode.
    c.redisUrl = find("redis").text;
    if (!c.redisUrl.empty()) {
        RedisAddress address;
        if (!parseRedisUrl(c.redisUrl, address))
            throw ConfigError("--redis: expected redis://[:PASSWORD@]HOST:PORT, got \"" + withoutPassword(c.redisUrl) +
                              "\"");
        if (!isPostgresUrl(c.dbPath))
            throw ConfigError("--redis: several nodes share one database: give --db a postgresql:// URL");
    }

    const bool hasCert = find("tls-cert").set, hasKey = find("tls-key").set, hasDev = find("dev-cert").set;
    // --plain counts only when its value is true; --plain set to false in the environment or the
    // file chooses no mode.
    const bool plain = find("plain").set && parseBool("plain", find("plain").text);
    // The certificate and key together count as one mode, so a key alone still counts as a mode
    // and is caught by the check that they go together.
    const int modes = (hasCert || hasKey ? 1 : 0) + (hasDev ? 1 : 0) + (plain ? 1 : 0);
    if (modes == 0) throw ConfigError("no TLS set-up: give --tls-cert FILE --tls-key FILE, --dev-cert DIR or --plain");
    if (modes > 1) throw ConfigError("choose only one of --tls-cert/--tls-key, --dev-cert and --plain");
    if (hasCert != hasKey) throw ConfigError("--tls-cert and --tls-key go together");
    if (hasCert) {
        c.tlsMode = TlsMode::files;
        c.tlsCert = find("tls-cert").text;
        c.tlsKey = find("tls-key").text;
    } else if (hasDev) {
        c.tlsMode = TlsMode::devCert;
        c.devCertDir = find("dev-cert").text;
        if (c.devCertDir.empty()) throw ConfigError("--dev-cert: empty folder");
    } else {
        c.tlsMode = TlsMode::plain;
        // Plain mode is refused unless the listen address is loopback, so that traffic without TLS
        // stays on this host.
        if (!isLoopbackAddress(c.listenHost))
            throw ConfigError("--plain is allowed only on a loopback address (127.0.0.0/8 or ::1), not on " +
                              c.listenHost + "; use --tls-cert/--tls-key or --dev-cert");
    }

    c.stunUrls = find("stun").list;
    c.turnUrls = find("turn").list;
    checkUrls(c.stunUrls, {"stun:", "stuns:"}, "stun");
    checkUrls(c.turnUrls, {"turn:", "turns:"}, "turn");
    c.turnSecret = find("turn-secret").text;
    // TURN URLs and the secret must be given together; credentials for the URLs are made from the
    // secret.
    if (!c.turnUrls.empty() && c.turnSecret.empty()) throw ConfigError("--turn needs --turn-secret");
    if (c.turnUrls.empty() && !c.turnSecret.empty()) throw ConfigError("--turn-secret is set but no --turn URL");
    if (find("turn-ttl").set)
        c.turnCredentialTtl = std::chrono::seconds(parseNumber<long>("turn-ttl", find("turn-ttl").text, 60, 2592000));

    if (find("log-level").set) {
        const auto level = parseLogLevel(find("log-level").text);
        if (!level) throw ConfigError("--log-level: expected trace, debug, info, warn or error");
        c.logLevel = *level;
    }
    c.threads = find("threads").set ? parseNumber<int>("threads", find("threads").text, 1, 256)
                                    : std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
    if (find("idle-timeout").set)
        c.idleTimeout = std::chrono::seconds(parseNumber<long>("idle-timeout", find("idle-timeout").text, 1, 86400));
    if (find("max-frame").set)
        c.maxFrameBytes = parseNumber<std::size_t>("max-frame", find("max-frame").text, 1024, 16u << 20);
    if (find("message-rate").set)
        c.messagesPerSecond = parseNumber<int>("message-rate", find("message-rate").text, 1, 100000);
    if (find("message-burst").set)
        c.messageBurst = parseNumber<int>("message-burst", find("message-burst").text, 1, 100000);

    if (find("access-ttl").set)
        c.accessTokenTtl = std::chrono::seconds(parseNumber<long>("access-ttl", find("access-ttl").text, 1, 86400));
    if (find("refresh-ttl").set)
        c.refreshTokenTtl =
            std::chrono::seconds(parseNumber<long>("refresh-ttl", find("refresh-ttl").text, 60, 366L * 86400));
    // Parallelism is read before memory because the memory minimum is 8 KiB per lane: parallelism
    // 4 requires at least 32 KiB.
    if (find("argon2-parallelism").set)
        c.argon2Parallelism = parseNumber<std::uint32_t>("argon2-parallelism", find("argon2-parallelism").text, 1, 16);
    if (find("argon2-memory").set)
        c.argon2MemoryKiB =
            parseNumber<std::uint32_t>("argon2-memory", find("argon2-memory").text, 8 * c.argon2Parallelism, 4u << 20);
    if (find("argon2-iterations").set)
        c.argon2Iterations = parseNumber<std::uint32_t>("argon2-iterations", find("argon2-iterations").text, 1, 100);
    const std::filesystem::path dataFolder =
        isPostgresUrl(c.dbPath) ? std::filesystem::path(dataDir()) : std::filesystem::path(c.dbPath).parent_path();
    c.dataKeyFile = find("data-key").set ? find("data-key").text : (dataFolder / "data.key").string();
    if (c.dataKeyFile.empty()) throw ConfigError("--data-key: empty path");
    // Each entry is checked separately, and the first bad entry ends loading.
    for (const std::string& entry : find("oauth").list) c.oauthIssuers.push_back(parseOAuthIssuer(entry));
    c.oauthCaFile = find("oauth-ca").text;
    if (find("register-limit").set)
        c.registrationsPerHour = parseNumber<int>("register-limit", find("register-limit").text, 1, 100000);
    if (find("api-threads").set) c.apiThreads = parseNumber<int>("api-threads", find("api-threads").text, 1, 64);
    // The options that were never set keep the defaults of ServerConfig.
    return c;
}

}  // namespace pv::server
