/*
 * Checks that AppConfig reads a key=value file, lets environment variables override file values
 * and falls back to defaults when the file is missing. It also checks which URL schemes and hosts
 * insecureUrlReason lets through.
 */
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/services/config/app_config.h"

#include <cstdlib>
#include <fstream>

namespace pv {
namespace {

TEST(AppConfig, FileValuesAreReadAndTheEnvironmentWins)
{
    QTemporaryDir dir;
    const QString conf = dir.filePath("peraview.conf");
    std::ofstream(conf.toStdString()) << "signaling_url=wss://signal.example.org\n"
                                         "stun_host=stun.example.org\n"
                                         "web_domains=Example.org, www.example.org\n";
    ::unsetenv("PERAVIEW_SIGNALING_URL");
    ::setenv("PERAVIEW_STUN_HOST", "127.0.0.1", 1);
    // The variable is set only around loadFrom and removed right after, so the environment is
    // restored.
    const AppConfig c = AppConfig::loadFrom(conf);
    ::unsetenv("PERAVIEW_STUN_HOST");

    EXPECT_EQ(c.signalingUrl.toString(), "wss://signal.example.org/v1/ws");  // the path is fixed
    EXPECT_EQ(c.stunHost, "127.0.0.1");
    // Domains are lower-cased and stripped of the space after the comma.
    EXPECT_EQ(c.webDomains, (QStringList{"example.org", "www.example.org"}));

    const AppConfig defaults = AppConfig::loadFrom(dir.filePath("missing.conf"));
    EXPECT_EQ(defaults.signalingUrl.toString(), "wss://localhost:8443/v1/ws");
}

TEST(AppConfig, PlainUrlsAreAcceptedOnlyForThisMachine)
{
    const std::pair<const char*, bool> cases[] = {
        {"wss://signal.example.org/v1/ws", true}, {"https://api.example.org", true},
        {"ws://127.0.0.1:8443/v1/ws", true},      {"ws://localhost/v1/ws", true},
        {"http://[::1]:8080", true},              {"ws://127.0.0.2/v1/ws", true},
        {"ws://signal.example.org/v1/ws", false}, {"http://10.0.0.1", false},
        {"ftp://127.0.0.1", false},               {"not a url", false},
    };
    // A URL is accepted when no reason is returned.
    for (const auto& [url, ok] : cases) EXPECT_EQ(!insecureUrlReason(QUrl(url)).has_value(), ok) << url;
}

}  // namespace
}  // namespace pv
