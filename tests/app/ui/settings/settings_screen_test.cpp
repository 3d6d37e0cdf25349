// The settings screen in the shell: every change stored at once, the lists, the permanent password,
// the connection log, the permissions and the assistant.
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/engine/method_channel.h"
#include "app/engine/native_channels.h"
#include "app/services/store/local_store.h"
#include "app/ui/permissions/permissions_wizard.h"
#include "app/ui/settings/connection_log_card.h"
#include "app/ui/settings/security_card.h"
#include "app/ui/settings/setting_switch_row.h"
#include "app/ui/settings/settings_screen.h"
#include "app/ui/widgets/pv_avatar.h"
#include "app/ui/widgets/pv_badge.h"
#include "app/ui/widgets/pv_button.h"
#include "app/ui/widgets/pv_switch.h"
#include "app/ui/widgets/pv_text.h"
#include "tests/app/ui/shell/desktop_screens_fixture.h"
#include "tests/support/run_task.h"

namespace pv::test {
namespace {

// Opens the shell on its settings page and reads back what the store holds.
class SettingsTest : public DesktopScreensTest {
protected:
    void openSettings(const QString& lang = QStringLiteral("en"), bool dark = false)
    {
        open(lang, dark);
        // Page 3 of the shell holds the SettingsScreen that find then locates.
        shell_->select(3);
        settle();
        screen = find<SettingsScreen>();
        ASSERT_NE(screen, nullptr);
    }
    void toggle(const char* row)
    {
        // Rows are looked up by setting name; a missing row fails the test and names it.
        SettingSwitchRow* r = screen->row(QString::fromLatin1(row));
        ASSERT_NE(r, nullptr) << row;
        click(r->toggle());
    }
    // Reads the settings back through the store rather than the in-memory copy, so a passing check
    // means the change was written.
    AppSettings stored() { return runTask(c->store().loadSettings()); }

    SettingsScreen* screen = nullptr;
};

TEST_F(SettingsTest, EverySwitchStoresItsSettingAtOnce)
{
    start();
    // The native side of the launch-at-login switch.
    std::vector<bool> autostart;
    // Stands in for the native app channel, recording each launch-at-login value and answering
    // every call with success.
    MethodChannel app(messenger, native_channels::app);
    app.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        if (call.method == "setLaunchAtLogin")
            autostart.push_back(*call.argument.find("enabled")->getIf<bool>());
        result.success();
    });
    openSettings();
    struct Case {
        const char* row;
        // Each case pairs a row name with a reader for the field its switch should flip.
        bool (*value)(const AppSettings&);
    };
    const Case cases[] = {
        {"acceptsIncoming", [](const AppSettings& s) { return s.acceptsIncoming; }},
        {"autoLock", [](const AppSettings& s) { return s.autoLock; }},
        {"autoAcceptSessionPassword", [](const AppSettings& s) { return s.autoAcceptSessionPassword; }},
        {"runInBackground", [](const AppSettings& s) { return s.runInBackground; }},
        {"floatingSessionTools", [](const AppSettings& s) { return s.floatingSessionTools; }},
        {"showSessionStats", [](const AppSettings& s) { return s.showSessionStats; }},
        {"miniWhenHosted", [](const AppSettings& s) { return s.miniWhenHosted; }},
        {"launchAtLogin", [](const AppSettings& s) { return s.launchAtLogin; }},
        {"telemetry", [](const AppSettings& s) { return s.telemetry; }},
        // Also on a device on no account: it opts in before another device links it from a session.
        {"trustAccountDevices", [](const AppSettings& s) { return s.trustAccountDevices; }},
    };
    // For every row the switch first shows the current value, one click flips it, and both the
    // live settings and the stored copy hold the new value with no save step.
    for (const Case& k : cases) {
        const bool before = k.value(c->settings());
        EXPECT_EQ(screen->row(QString::fromLatin1(k.row))->value(), before) << k.row;
        toggle(k.row);
        EXPECT_EQ(k.value(c->settings()), !before) << k.row;
        EXPECT_EQ(k.value(stored()), !before) << k.row;
    }
    // Only the launch-at-login switch reached the native side, once, turning it on.
    EXPECT_EQ(autostart, std::vector<bool>{true});

    // A change from elsewhere (the tray's incoming item) shows at once.
    runTask(c->updateSettings(c->settings().copyWith({.acceptsIncoming = true})));
    settle();
    EXPECT_TRUE(screen->row(QStringLiteral("acceptsIncoming"))->value());
}

TEST_F(SettingsTest, ProfileNameLanguageAndTheme)
{
    openSettings();
    QLineEdit* name = screen->nameField();
    // With no display name, the field's placeholder shows the device name.
    EXPECT_EQ(name->placeholderText(), QString::fromStdString(c->deviceName()));
    name->setText(QStringLiteral("  ana   marie "));
    // The avatar's initials follow the text while it is typed.
    EXPECT_EQ(screen->avatar()->initials(), QStringLiteral("AM"));
    EXPECT_EQ(c->settings().displayName, "");  // stored only when the edit is finished
    emit name->editingFinished();
    settle();
    // The stored name is trimmed at the ends but keeps its inner spaces.
    EXPECT_EQ(c->settings().displayName, "ana   marie");

    QComboBox* language = screen->languageBox();
    // activated is emitted with the index of the item whose data is the locale code; the choice is
    // stored without any confirmation.
    emit language->activated(language->findData(QStringLiteral("en")));
    settle();
    EXPECT_EQ(stored().locale, "en");
    emit screen->themeBox()->activated(screen->themeBox()->findData(QStringLiteral("dark")));
    settle();
    EXPECT_EQ(stored().themeMode, "dark");
}

TEST_F(SettingsTest, AllowAndBlockListsAreParsedWhenTheFieldIsLeft)
{
    openSettings();
    QPlainTextEdit* allow = screen->security()->allowList();
    // Mixed separators, a repeat and an 8-digit entry: once focus leaves, only the two distinct
    // nine-digit IDs remain and the text is rewritten one per line in groups of three.
    allow->setPlainText(QStringLiteral("123 456 782, 987654324; 123456782\n12345678"));
    QFocusEvent left(QEvent::FocusOut, Qt::MouseFocusReason);  // the user clicked elsewhere
    QCoreApplication::sendEvent(allow, &left);
    settle();
    EXPECT_EQ(c->settings().allowList, (std::vector<std::string>{"123456782", "987654324"}));
    EXPECT_EQ(allow->toPlainText(), QStringLiteral("123 456 782\n987 654 324"));
    // Parsing the allow list leaves the block list untouched.
    EXPECT_TRUE(c->settings().blockList.empty());
}

TEST_F(SettingsTest, PermanentPasswordNeedsTwoFactorEightCharactersAndDeletesWithoutAsking)
{
    start();
    openSettings();
    PvButton* button = screen->security()->permanentPasswordButton();
    EXPECT_FALSE(button->isEnabled());  // signed out

    // With two-factor on for the account, signing in enables the button.
    account->account.totpEnabled = true;
    runTask(c->login("ana@example.org", "secret-pass", std::nullopt));
    settle();
    ASSERT_TRUE(c->isLoggedIn());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->label(), QStringLiteral("Set up"));

    click(button);
    // Six characters are too few: the sheet closes without storing a password.
    inRoute<QLineEdit>(QStringLiteral("permanentPasswordField"))->setText(QStringLiteral("abcdef"));
    click(inRoute<PvButton>(QStringLiteral("permanentPasswordSave")));
    EXPECT_EQ(route(), nullptr);
    EXPECT_FALSE(c->settings().permanentPasswordSet);

    click(button);
    // Eight characters are enough, and the button then offers deletion.
    inRoute<QLineEdit>(QStringLiteral("permanentPasswordField"))->setText(QStringLiteral("abcdefgh"));
    click(inRoute<PvButton>(QStringLiteral("permanentPasswordSave")));
    settle();
    EXPECT_TRUE(c->settings().permanentPasswordSet);
    EXPECT_EQ(button->label(), QStringLiteral("Delete"));

    // Once a password is set, the same button deletes it at once with no confirmation sheet.
    click(button);
    EXPECT_EQ(route(), nullptr);
    EXPECT_FALSE(c->settings().permanentPasswordSet);
}

TEST_F(SettingsTest, TheConnectionLogShowsThe25NewestFirst)
{
    start();
    // Forty entries alternate between accepted for even i and refused for odd i.
    for (int i = 0; i < 40; ++i)
        runTask(c->store().appendConnectionLog(
            {c->now(), i % 2 ? "refused" : "accepted", "123456782", "entry " + std::to_string(i)}));
    openSettings();
    ConnectionLogCard* log = screen->connectionLog();
    // Only 25 rows show, newest first: row 0 is entry 39 and row 24 is entry 39 − 24 = 15, with
    // the ID grouped in threes.
    ASSERT_EQ(log->rowCountForTests(), 25);
    EXPECT_EQ(log->rowTextForTests(0), QStringLiteral("refused 123 456 782 entry 39"));
    EXPECT_EQ(log->rowTextForTests(24), QStringLiteral("refused 123 456 782 entry 15"));
    EXPECT_EQ(log->rowTextForTests(1), QStringLiteral("accepted 123 456 782 entry 38"));
}

TEST_F(SettingsTest, PermissionsBadgeAndTheAssistant)
{
    start();
    openSettings();
    PvBadge* badge = screen->security()->permissionsBadge();
    // The fake native side answers every call with null: not reported, which shows Granted.
    EXPECT_FALSE(c->permissions().reported);
    EXPECT_EQ(badge->label(), QStringLiteral("Granted"));

    // From here on the native side reports accessibility as false.
    native.answer = [](const MethodCall& call, MethodResult& r) {
        if (call.method == "permissions")
            r.success(MethodValue::map({{"screenCapture", true}, {"accessibility", false}, {"overlay", true}}));
        else
            r.success();
    };
    // The assistant opens as a route holding the wizard.
    click(find<PvButton>(QStringLiteral("permissionsAssistant")));
    auto* wizard = route() ? route()->findChild<PermissionsWizard*>() : nullptr;
    ASSERT_NE(wizard, nullptr);
    const auto before = native.callsOf("permissions").size();
    click(inRoute<PvButton>(QStringLiteral("permissionsCheckAgain")));
    // Check again asks the native side exactly once more.
    EXPECT_EQ(native.callsOf("permissions").size(), before + 1);
    ASSERT_NE(route(), nullptr);  // Check again leaves it open
    EXPECT_EQ(wizard->badge(0)->label(), QStringLiteral("Granted"));
    // The second step shows Unavailable, and the screen's badge turns to To grant now that one
    // permission is reported false.
    EXPECT_EQ(wizard->badge(1)->label(), QStringLiteral("Unavailable"));
    EXPECT_EQ(badge->label(), QStringLiteral("To grant"));
    // Back in the foreground while it is open: one more look.
    wizard->onApplicationState(Qt::ApplicationActive);
    settle();
    // Coming back to the foreground while the wizard is open queries the permissions again.
    EXPECT_EQ(native.callsOf("permissions").size(), before + 2);
    click(inRoute<PvButton>(QStringLiteral("permissionsDone")));
    EXPECT_EQ(route(), nullptr);
}

TEST(PermissionSteps, WhatWasCheckedDecidesEachStep)
{
    using S = StepState;
    EXPECT_EQ(permissionSteps({true, true, true}, false), (std::array{S::granted, S::granted}));
    EXPECT_EQ(permissionSteps({false, true, true}, false), (std::array{S::missing, S::granted}));
    // All three false gives unchecked for both steps, unlike a single false, which gives missing.
    EXPECT_EQ(permissionSteps({false, false, false}, false), (std::array{S::unchecked, S::unchecked}));
    // With the flag set, both steps report needsX11 even when everything is granted.
    EXPECT_EQ(permissionSteps({true, true, true}, true), (std::array{S::needsX11, S::needsX11}));
}

// Parameterised by dark or light theme and by language.
class SettingsPictures : public SettingsTest, public ::testing::WithParamInterface<std::tuple<bool, const char*>> {};

TEST_P(SettingsPictures, Pictures)
{
    const bool dark = std::get<0>(GetParam());
    const QString lang = QString::fromLatin1(std::get<1>(GetParam()));
    start();
    runTask(c->store().appendConnectionLog({c->now(), "accepted", "123456782", "control, files"}));
    runTask(c->store().appendConnectionLog({c->now(), "refused", "987654324", "bad_password"}));
    runTask(c->updateSettings(c->settings().copyWith({.allowList = std::vector<std::string>{"123456782"}})));
    native.answer = [](const MethodCall& call, MethodResult& r) {
        if (call.method == "permissions")
            r.success(MethodValue::map({{"screenCapture", true}, {"accessibility", true}, {"overlay", true}}));
        else
            r.success();
    };
    runTask(c->refreshPermissions());
    openSettings(lang, dark);
    window_->resize(1040, 2200);  // the whole page in one picture
    shell_->setGeometry(window_->rect());
    settle();
    const QString suffix = (dark ? QStringLiteral("dark-") : QStringLiteral("light-")) + lang;
    // Saves a picture named by theme and language, for example settings-dark-fr.
    save(QStringLiteral("settings-") + suffix);
    // A window of normal height for the assistant's picture.
    window_->resize(1040, 700);
    shell_->setGeometry(window_->rect());
    click(find<PvButton>(QStringLiteral("permissionsAssistant")));
    save(QStringLiteral("permissions-") + suffix);
}

// Combine gives four runs: light and dark, each in en and fr.
INSTANTIATE_TEST_SUITE_P(ThemesAndLanguages, SettingsPictures,
                         ::testing::Combine(::testing::Bool(), ::testing::Values("en", "fr")));

}  // namespace
}  // namespace pv::test
