/*
 * Tests the JSON mapping of AppSettings. Missing or null keys take the defaults, and toJson writes
 * twenty snake_case keys in a fixed order that fromJson reads back to an equal value. Numbers in
 * the lists are read as text, a wrong type anywhere throws FormatError, and copyWith changes only
 * the fields given in its Changes argument. A concept check keeps three stored-only fields out of
 * Changes.
 */
#include "app/models/app_settings.h"
#include "app/util/format_error.h"
#include "app/util/json_reader.h"

#include <gtest/gtest.h>

namespace pv {
namespace {

std::vector<std::string> keys(const Json& j)
{
    std::vector<std::string> out;
    // Keys are collected in the order j.items() yields them, which the test compares against a
    // fixed order.
    for (const auto& [k, v] : j.items()) out.push_back(k);
    return out;
}

TEST(AppSettings, EmptyAndNullValuesReadAsTheDefaults)
{
    // An empty object reads as the default-constructed settings.
    EXPECT_EQ(AppSettings::fromJson(parseJsonObject("{}")), AppSettings{});
    const AppSettings s = AppSettings::fromJson(
        parseJsonObject(R"({"locale": null, "accepts_incoming": null, "allow_list": null, "quality_mode": null})"));
    EXPECT_EQ(s, AppSettings{});
    EXPECT_EQ(s.locale, "fr");
    EXPECT_TRUE(s.acceptsIncoming);
    EXPECT_TRUE(s.telemetry);
    EXPECT_TRUE(s.runInBackground);
    EXPECT_TRUE(s.miniWhenHosted);
    EXPECT_EQ(s.themeMode, "system");
    EXPECT_EQ(s.qualityMode, "balanced");
}

TEST(AppSettings, WritesTwentyKeysInOrderAndReadsThemBack)
{
    // The fields are set away from their defaults so the round trip proves each one is both
    // written and read.
    AppSettings s;
    s.displayName = "Ana";
    s.locale = "en";
    s.acceptsIncoming = false;
    s.allowList = {"123456782"};
    s.blockList = {"987654324", "111111118"};
    s.qualityMode = "quality";
    s.deviceName = "Office PC";
    s.hideDockIcon = true;
    s.touchPointerMode = "direct";
    s.trustAccountDevices = true;
    s.autoAcceptSessionPassword = true;

    const Json j = s.toJson();
    EXPECT_EQ(keys(j), (std::vector<std::string>{"display_name",
                                                 "locale",
                                                 "theme_mode",
                                                 "accepts_incoming",
                                                 "auto_lock",
                                                 "telemetry",
                                                 "allow_list",
                                                 "block_list",
                                                 "permanent_password_set",
                                                 "quality_mode",
                                                 "device_name",
                                                 "run_in_background",
                                                 "hide_dock_icon",
                                                 "launch_at_login",
                                                 "floating_session_tools",
                                                 "show_session_stats",
                                                 "mini_when_hosted",
                                                 "touch_pointer_mode",
                                                 "trust_account_devices_opt_in",
                                                 "auto_accept_session_password"}));
    // The round trip goes through text, as stored data would.
    EXPECT_EQ(AppSettings::fromJson(parseJsonObject(j.dump())), s);
}

TEST(AppSettings, ListElementsAreReadAsText)
{
    // The number 123456782 is read as the text "123456782".
    const AppSettings s = AppSettings::fromJson(parseJsonObject(R"({"allow_list": [123456782, "987654324"]})"));
    EXPECT_EQ(s.allowList, (std::vector<std::string>{"123456782", "987654324"}));
}

TEST(AppSettings, AnyWrongTypeFailsTheWholeRead)
{
    for (const char* text : {
             R"({"accepts_incoming": "true"})",
             R"({"locale": 1})",
             R"({"allow_list": "123456782"})",
             R"({"block_list": {}})",
             R"({"trust_account_devices_opt_in": 1})",
             R"([])",
         }) {
        SCOPED_TRACE(text);
        // parseJson, not parseJsonObject, is used so the top-level [] reaches fromJson; the text
        // "true" for a bool and 1 for a string or bool are rejected too.
        EXPECT_THROW(AppSettings::fromJson(parseJson(text)), FormatError);
    }
}

// Only stored data may set these three; copyWith must not offer them.
template <class C>
concept OffersStoredOnlyFields = requires(C c)
{
    c.qualityMode;
}
|| requires(C c)
{
    c.deviceName;
}
|| requires(C c)
{
    c.hideDockIcon;
};
// The concept holds if Changes has any one of the three members, so adding one of them to Changes
// breaks compilation here.
static_assert(!OffersStoredOnlyFields<AppSettings::Changes>);

TEST(AppSettings, CopyWithReplacesOnlyWhatIsGiven)
{
    AppSettings s;
    s.qualityMode = "fluid";
    s.deviceName = "Office PC";
    s.hideDockIcon = true;
    s.blockList = {"987654324"};

    const AppSettings c =
        s.copyWith({.locale = "en", .acceptsIncoming = false, .allowList = std::vector<std::string>{"1"}});
    AppSettings expected = s;
    expected.locale = "en";
    expected.acceptsIncoming = false;
    expected.allowList = {"1"};
    EXPECT_EQ(c, expected);
    // Empty Changes give back an equal copy.
    EXPECT_EQ(s.copyWith({}), s);
}

}  // namespace
}  // namespace pv
