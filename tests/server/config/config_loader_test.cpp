#include "server/config/config_loader.h"
#include "server/config/redis_address.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace pv::server {
namespace {

struct Env {
    std::map<std::string, std::string> vars{{"HOME", "/home/u"}};
    ConfigLoader::Environment fn() const
    {
        return [this](const std::string& name) -> std::optional<std::string> {
            auto it = vars.find(name);
            if (it == vars.end()) return std::nullopt;
            return it->second;
        };
    }
};

ServerConfig load(const Env& env, std::vector<std::string> args)
{
    return ConfigLoader(env.fn()).load(args);
}

TEST(ConfigLoaderTest, DefaultsNeedOnlyATlsChoice)
{
    const ServerConfig c = load(Env{}, {"--plain"});
    EXPECT_EQ(c.listenHost, "127.0.0.1");
    EXPECT_EQ(c.listenPort, 8443);
    EXPECT_EQ(c.dbPath, "/home/u/.local/share/peraview-server/peraview.db");
    EXPECT_EQ(c.tlsMode, TlsMode::plain);
    EXPECT_TRUE(c.stunUrls.empty());
    EXPECT_EQ(c.idleTimeout, std::chrono::seconds(60));

    Env xdg;
    xdg.vars["XDG_DATA_HOME"] = "/data";
    EXPECT_EQ(load(xdg, {"--dev-cert", "/tmp/d"}).dbPath, "/data/peraview-server/peraview.db");
}

TEST(ConfigLoaderTest, CommandLineThenEnvironmentThenFile)
{
    const auto file = std::filesystem::temp_directory_path() / ("pv-config-" + std::to_string(::getpid()) + ".toml");
    std::ofstream(file) << "listen = \"127.0.0.1:7000\"\n"
                           "db = \"/file.db\"\n"
                           "log_level = \"debug\"\n"
                           "stun = [\"stun:a:3478\", \"stun:b:3478\"]\n"
                           "turn = \"turn:t:3478\"\n"
                           "turn-secret = \"from-file\"\n"
                           "plain = true\n";
    Env env;
    env.vars["PERAVIEW_SERVER_CONFIG"] = file.string();
    env.vars["PERAVIEW_SERVER_DB"] = "/env.db";
    env.vars["PERAVIEW_SERVER_TURN_SECRET"] = "from-env";
    env.vars["PERAVIEW_SERVER_TURN"] = "turn:x:1, turns:y:2";

    const ServerConfig c = load(env, {"--listen", "127.0.0.2:9000"});
    EXPECT_EQ(c.listenHost, "127.0.0.2");
    EXPECT_EQ(c.listenPort, 9000);
    EXPECT_EQ(c.dbPath, "/env.db");
    EXPECT_EQ(c.logLevel, LogLevel::debug);
    EXPECT_EQ(c.stunUrls, (std::vector<std::string>{"stun:a:3478", "stun:b:3478"}));
    EXPECT_EQ(c.turnUrls, (std::vector<std::string>{"turn:x:1", "turns:y:2"}));
    EXPECT_EQ(c.turnSecret, "from-env");
    EXPECT_EQ(c.tlsMode, TlsMode::plain);

    std::ofstream(file) << "listen = \"127.0.0.1:7000\"\nlisen = 1\n";
    EXPECT_THROW(load(env, {"--plain"}), ConfigError);
    std::filesystem::remove(file);
}

TEST(ConfigLoaderTest, RefusesUnsafeOrIncompleteSettings)
{
    const std::vector<std::vector<std::string>> bad = {
        {},                                       // no TLS choice
        {"--plain", "--listen", "0.0.0.0:8443"},  // plain off loopback
        {"--plain", "--listen", "[::]:8443"},
        {"--plain", "--dev-cert", "/d"},       // two choices
        {"--tls-cert", "/c.pem"},              // key missing
        {"--plain", "--turn", "turn:t:3478"},  // no secret
        {"--plain", "--turn-secret", "s"},     // no URL
        {"--plain", "--stun", "http://x"},
        {"--plain", "--listen", "example.org:80"},
        {"--plain", "--listen", "127.0.0.1:70000"},
        {"--plain", "--log-level", "loud"},
        {"--plain", "--idle-timeout", "0"},
        {"--plain", "--bogus"},
        {"--plain", "--oauth", "google https://accounts.google.com client"},              // no JWKS
        {"--plain", "--oauth", "github https://gh.example client https://gh.example/k"},  // unknown provider
        {"--plain", "--oauth", "apple https://appleid.apple.com client /no/such/jwks.json"},
        {"--plain", "--argon2-memory", "4"},
        {"--plain", "--access-ttl", "0"},
    };
    for (const auto& args : bad) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_THROW(load(Env{}, args), ConfigError) << joined;
    }
    try {
        load(Env{}, {"--plain", "--listen", "0.0.0.0:8443"});
    } catch (const ConfigError& e) {
        EXPECT_NE(std::string(e.what()).find("loopback"), std::string::npos);
    }
    EXPECT_EQ(load(Env{}, {"--plain", "--listen", "[::1]:1"}).listenHost, "::1");
    EXPECT_EQ(load(Env{}, {"--listen", "0.0.0.0:443", "--tls-cert", "c", "--tls-key", "k"}).tlsMode, TlsMode::files);
}

TEST(ConfigLoaderTest, AccountOptions)
{
    const ServerConfig d = load(Env{}, {"--plain", "--db", "/var/lib/pv/pv.db"});
    EXPECT_EQ(d.accessTokenTtl, std::chrono::seconds(900));
    EXPECT_EQ(d.argon2MemoryKiB, 65536u);
    EXPECT_EQ(d.dataKeyFile, "/var/lib/pv/data.key");
    EXPECT_TRUE(d.oauthIssuers.empty());

    Env env;
    env.vars["PERAVIEW_SERVER_OAUTH"] =
        "google https://accounts.google.com id-1.apps https://www.googleapis.com/oauth2/v3/certs, "
        "apple  https://appleid.apple.com  com.example.peraview  https://appleid.apple.com/auth/keys";
    const ServerConfig c = load(env, {"--plain", "--access-ttl", "5", "--argon2-memory", "1024", "--argon2-iterations",
                                      "1", "--data-key", "/k", "--register-limit", "50"});
    EXPECT_EQ(c.accessTokenTtl, std::chrono::seconds(5));
    EXPECT_EQ(c.argon2MemoryKiB, 1024u);
    EXPECT_EQ(c.argon2Iterations, 1u);
    EXPECT_EQ(c.dataKeyFile, "/k");
    EXPECT_EQ(c.registrationsPerHour, 50);
    ASSERT_EQ(c.oauthIssuers.size(), 2u);
    EXPECT_EQ(c.oauthIssuers[0], (OAuthIssuer{"google", "https://accounts.google.com", "id-1.apps",
                                              "https://www.googleapis.com/oauth2/v3/certs"}));
    EXPECT_EQ(c.oauthIssuers[1].audience, "com.example.peraview");
}

// Several nodes: a shared PostgreSQL and a shared Redis; the data key then sits in the data folder.
TEST(ConfigLoaderTest, SeveralNodesNeedPostgresAndARedisUrl)
{
    Env env;
    env.vars["PERAVIEW_SERVER_DB"] = "postgresql://pv:secret@db.example/pv";
    const ServerConfig c = load(env, {"--plain", "--redis", "redis://:pw@10.0.0.5:6380", "--db-pool", "8"});
    EXPECT_EQ(c.dbPath, "postgresql://pv:secret@db.example/pv");
    EXPECT_EQ(c.redisUrl, "redis://:pw@10.0.0.5:6380");
    EXPECT_EQ(c.dbPoolSize, 8);
    EXPECT_EQ(c.dataKeyFile, "/home/u/.local/share/peraview-server/data.key");

    RedisAddress a;
    ASSERT_TRUE(parseRedisUrl("redis://:pw@10.0.0.5:6380", a));
    EXPECT_EQ(a.host, "10.0.0.5");
    EXPECT_EQ(a.port, 6380);
    EXPECT_EQ(a.password, "pw");
    EXPECT_EQ(a.username, "");
    ASSERT_TRUE(parseRedisUrl("redis://user:pw@[::1]/0", a));
    EXPECT_EQ(a.username, "user");
    EXPECT_EQ(a.host, "::1");
    EXPECT_EQ(a.port, 6379);
    for (const char* bad : {"redis://", "http://host:1", "redis://host:0", "redis://host:x", "redis://[::1"})
        EXPECT_FALSE(parseRedisUrl(bad, a)) << bad;

    // Nodes on separate SQLite files would not share their devices.
    EXPECT_THROW(load(Env{}, {"--plain", "--redis", "redis://127.0.0.1:6379"}), ConfigError);
    try {
        load(Env{}, {"--plain", "--redis", "redis://:topsecret@nowhere"});
        ADD_FAILURE();
    } catch (const ConfigError& e) {
        EXPECT_EQ(std::string(e.what()).find("topsecret"), std::string::npos) << e.what();
    }
    EXPECT_THROW(load(env, {"--plain", "--redis", "tcp://127.0.0.1:6379"}), ConfigError);
    EXPECT_THROW(load(env, {"--plain", "--db-pool", "0"}), ConfigError);
}

TEST(ConfigLoaderTest, TheExampleFileLoads)
{
    Env env;  // the secret comes from the environment, as the file says
    env.vars["PERAVIEW_SERVER_TURN_SECRET"] = "s";
    const ServerConfig c = load(env, {"--config", PV_SOURCE_DIR "/server/peraview-server.example.toml"});
    EXPECT_EQ(c.tlsMode, TlsMode::files);
    EXPECT_EQ(c.argon2MemoryKiB, 65536u);
    EXPECT_EQ(c.dataKeyFile, "/var/lib/peraview-server/data.key");
    ASSERT_EQ(c.oauthIssuers.size(), 2u);
    EXPECT_EQ(c.oauthIssuers[1].issuer, "https://appleid.apple.com");
}

TEST(ConfigLoaderTest, HelpListsEveryOption)
{
    try {
        load(Env{}, {"--help"});
        FAIL() << "no help";
    } catch (const ConfigExit& e) {
        for (const char* option :
             {"--config", "--listen", "--db", "--tls-cert", "--tls-key", "--dev-cert", "--plain", "--stun", "--turn",
              "--turn-secret", "--log-level", "PERAVIEW_SERVER_LISTEN", "--access-ttl", "--argon2-memory", "--data-key",
              "--oauth", "--oauth-ca", "--register-limit"})
            EXPECT_NE(e.text.find(option), std::string::npos) << option;
    }
}

}  // namespace
}  // namespace pv::server
