// One account across real windows: A creates it in its settings, adds a device to its address book
// and turns on two-factor authentication with a code computed from the secret it shows; A links the
// host B into the account from a session (B says yes), and the next connection from A to B needs
// neither a password nor B's approval, while C, signed into another account, is asked for the
// password. B then signs in with the second-factor step and finds A's address book. Access tokens
// live 15 s, so the later calls go through a silent refresh.
#include <gtest/gtest.h>

#include <QImage>
#include <QRegularExpression>

#include "app/services/ids/pv_ids.h"
#include "server/accounts/totp.h"
#include "tests/e2e/program_fixture.h"
#include "tests/support/artifacts.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace pv::test {
namespace {

using namespace std::chrono_literals;

// RFC 4648 Base32 as shown to the user (no padding, any case, spaces ignored).
Bytes fromBase32(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    Bytes out;
    unsigned buffer = 0;
    int bits = 0;
    for (char ch : text) {
        if (ch == ' ' || ch == '=') continue;
        const auto at = alphabet.find(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
        if (at == std::string::npos) return {};
        buffer = (buffer << 5) | static_cast<unsigned>(at);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

std::int64_t unixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

class AccountScenarioTest : public ProgramTest {
protected:
    AccountScenarioTest()
        : ProgramTest({"--access-ttl", "15", "--argon2-memory", "8192", "--argon2-iterations", "1"})
    {
    }

    static bool isButton(const AtspiNode& n)
    {
        const std::string role = n.role();
        return role.find("button") != std::string::npos || role == "check box";
    }
    AtspiNode button(const AtspiNode& app, const std::string& name, std::chrono::milliseconds limit = 10s) const
    {
        return tree.find(app, [&](const AtspiNode& n) { return n.name() == name && isButton(n); }, limit);
    }
    // A one-line field (plain or hidden) of that name.
    AtspiNode field(const AtspiNode& app, const std::string& name, std::chrono::milliseconds limit = 10s) const
    {
        const auto isField = [&](const AtspiNode& n) {
            return n.name() == name && n.role().find("text") != std::string::npos && n.role() != "label";
        };
        return tree.find(app, isField, limit);
    }
    bool has(const AtspiNode& app, const std::string& name, std::chrono::milliseconds limit = 10s) const
    {
        return static_cast<bool>(tree.findByName(app, name, {}, limit));
    }
    bool startsWith(const AtspiNode& app, const std::string& prefix, std::chrono::milliseconds limit = 10s) const
    {
        return static_cast<bool>(tree.find(app, [&](const AtspiNode& n) { return n.name().rfind(prefix, 0) == 0; }, limit));
    }
    // Clicks a side bar destination.
    bool go(pid_t pid, const AtspiNode& app, const std::string& name)
    {
        const AtspiNode item = navItem(app, name);
        if (!item) return false;
        raise(pid);
        clickAt(item.extents());
        return true;
    }
    // Types into a field the way a user does: focus, then keys.
    void typeInto(pid_t pid, const AtspiNode& f, const std::string& text)
    {
        raise(pid);
        f.focus();
        clickAt(f.extents());
        typeText(text);
    }
    // Fills the account card's e-mail and password (the way assistive tools enter text).
    void fillAccountForm(const AtspiNode& app, const std::string& emailName, const std::string& passwordName,
                         const std::string& email, const std::string& password)
    {
        const AtspiNode e = field(app, emailName);
        const AtspiNode p = field(app, passwordName);
        ASSERT_TRUE(e && p) << tree.dump(app);
        ASSERT_TRUE(e.setText(email));
        ASSERT_TRUE(p.setText(password));
    }
    // A code of the secret that the service has not seen yet (a code is good once).
    std::string freshCode(const Bytes& secret)
    {
        std::int64_t step = server::totp::stepAt(unixNow());
        if (step <= lastStep_) step = lastStep_ + 1;  // within the step of skew the service allows
        lastStep_ = step;
        return server::totp::code(secret, step);
    }
    // The host's session password: the label that follows its title on the home screen.
    std::string sessionPassword(const AtspiNode& app, const std::string& title)
    {
        bool after = false;
        for (const AtspiNode& n : tree.findAll(app, [](const AtspiNode&) { return true; })) {
            if (n.name() == title) after = true;
            else if (after && n.role() == "label") return n.name();
        }
        return {};
    }
    // Types the host's ID on the home screen and presses Return.
    void connectFromHome(const ProgramProcess& p, const AtspiNode& app, const std::string& homeName,
                         const std::string& fieldName, const std::string& hostId)
    {
        ASSERT_TRUE(go(p.pid(), app, homeName)) << tree.dump(app);
        const AtspiNode idField = field(app, fieldName);
        ASSERT_TRUE(idField) << tree.dump(app);
        ASSERT_TRUE(idField.setText(""));
        typeInto(p.pid(), idField, hostId);
        pressKey("Return");
    }

    // Turns the mouse wheel over the window until the node is wholly in view.
    void scrollTo(const AtspiNode& app, const AtspiNode& node)
    {
        QRect window;
        for (const AtspiNode& w : app.children())
            if (w.showing()) window = window.united(w.extents());
        for (int i = 0; i < 30 && !window.contains(node.extents()); ++i) {
            const QPoint at = window.center();
            const std::string command = "xdotool mousemove " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
                                        " click " + (node.extents().top() > window.center().y() ? "5" : "4");
            [[maybe_unused]] const int rc = std::system(command.c_str());
            std::this_thread::sleep_for(50ms);
        }
    }
    // A picture of one program's window (cut from the screen), in the artefacts folder.
    void saveWindowShot(const std::string& name, const AtspiNode& app)
    {
        saveScreenshot(name);
        QRect rect;
        for (const AtspiNode& window : app.children())
            if (window.showing()) rect = rect.united(window.extents());
        const QString path = QString::fromStdString(artifactPath(name));
        const QImage screen(path);
        if (!rect.isEmpty() && !screen.isNull()) screen.copy(rect).save(path);
    }

    std::int64_t lastStep_ = 0;
};

TEST_F(AccountScenarioTest, OwnDevicesConnectWithoutAPasswordOnceLinkedAndOtherAccountsDoNot)
{
    const std::string email = "ann@example.org", password = "correct horse battery";
    const auto started = std::chrono::steady_clock::now();
    ProgramProcess a(options("a", "en", "light"));
    ProgramProcess b(options("b", "fr", "dark"));
    const AtspiNode appA = tree.application(a.pid());
    const AtspiNode appB = tree.application(b.pid());
    ASSERT_TRUE(appA && appB);
    const std::string idA = registeredId(a), idB = registeredId(b);
    ASSERT_FALSE(idA.empty()) << a.logText();
    ASSERT_FALSE(idB.empty()) << b.logText();
    place(a.pid(), 0, 0);
    place(b.pid(), 1120, 0);

    // A creates the account from its settings.
    ASSERT_TRUE(go(a.pid(), appA, "Settings")) << tree.dump(appA);
    fillAccountForm(appA, "E-mail", "Password", email, password);
    ASSERT_TRUE(button(appA, "Create an account").press());
    ASSERT_TRUE(has(appA, email, 15s)) << tree.dump(appA) << a.logText();
    ASSERT_TRUE(has(appA, "Disabled")) << tree.dump(appA);
    const auto signedInAt = std::chrono::steady_clock::now();
    raise(a.pid());
    saveWindowShot("account-e2e-signed-in-light-en", appA);

    // A adds a device to its address book: the account keeps it.
    const std::string eightDigits = "24681012";
    const std::string workshopId = PvIds::format(eightDigits + PvIds::checkDigit(eightDigits));
    ASSERT_TRUE(go(a.pid(), appA, "Address book"));
    ASSERT_TRUE(button(appA, "Add a device").press());
    const AtspiNode nameField = field(appA, "Name"), idField = field(appA, "ID");
    ASSERT_TRUE(nameField && idField) << tree.dump(appA);
    ASSERT_TRUE(nameField.setText("Workshop"));
    ASSERT_TRUE(idField.setText(workshopId));
    ASSERT_TRUE(button(appA, "Save").press());
    ASSERT_TRUE(has(appA, "Workshop")) << tree.dump(appA);

    // Two-factor set-up: the code is computed from the secret the dialog shows as text.
    ASSERT_TRUE(go(a.pid(), appA, "Settings"));
    ASSERT_TRUE(button(appA, "Set up").press());
    const AtspiNode secretField = field(appA, "secret", 15s);
    ASSERT_TRUE(secretField) << tree.dump(appA) << a.logText();
    const Bytes secret = fromBase32(secretField.text());
    ASSERT_EQ(secret.size(), server::totp::kSecretBytes) << secretField.text();
    raise(a.pid());
    saveWindowShot("account-e2e-two-factor-light-en", appA);
    ASSERT_TRUE(field(appA, "6-digit code").setText(freshCode(secret)));
    ASSERT_TRUE(button(appA, "Confirm").press());
    ASSERT_TRUE(has(appA, "Enabled", 15s)) << tree.dump(appA) << a.logText();

    // B, on no account yet, agrees that its owner's devices may come in without a password.
    ASSERT_TRUE(go(b.pid(), appB, "Paramètres"));
    const AtspiNode trustB = button(appB, "Mes appareils sans mot de passe");
    ASSERT_TRUE(trustB) << tree.dump(appB);
    ASSERT_TRUE(trustB.press());
    ASSERT_TRUE(waitFor([&] { return trustB.checked(); })) << tree.dump(appB);
    raise(b.pid());
    scrollTo(appB, trustB);
    saveWindowShot("account-e2e-opt-in-unlinked-dark-fr", appB);

    // A connects to B with B's session password; B accepts.
    ASSERT_TRUE(go(b.pid(), appB, "Accueil"));
    const std::string passwordB = sessionPassword(appB, "Mot de passe de session");
    ASSERT_FALSE(passwordB.empty()) << b.logText();
    connectFromHome(a, appA, "Home", "Remote device ID", idB);
    ASSERT_TRUE(field(appA, "Remote device password")) << tree.dump(appA);
    typeText(passwordB);
    pressKey("Return");
    const AtspiNode accept = button(appB, "Accepter", 20s);
    ASSERT_TRUE(accept) << tree.dump(appB) << b.logText();
    ASSERT_TRUE(accept.press());
    const AtspiNode fingerprintOk = button(appA, "OK", 30s);
    ASSERT_TRUE(fingerprintOk) << tree.dump(appA) << a.logText();
    fingerprintOk.press();

    // From the session screen A links B into the account; B says yes.
    const AtspiNode link = button(appA, "Link to my account");
    ASSERT_TRUE(link) << tree.dump(appA);
    // A's first access token has expired by now: the link works only after a silent refresh.
    std::this_thread::sleep_until(signedInAt + 16s);
    ASSERT_TRUE(link.press());
    const AtspiNode allow = button(appB, "Lier à ce compte", 8s);
    ASSERT_TRUE(allow) << tree.dump(appB) << b.logText();
    raise(b.pid());
    saveWindowShot("account-e2e-link-confirmation-dark-fr", appB);
    ASSERT_TRUE(allow.press());
    EXPECT_TRUE(startsWith(appA, "Device linked to your account", 15s)) << tree.dump(appA) << a.logText();
    // The link tool goes once B is one of the account's devices.
    EXPECT_TRUE(waitFor([&] { return !tree.findByName(appA, "Link to my account", {}, 0ms); }, 10s));
    const AtspiNode stop = button(appB, "Arrêter");
    ASSERT_TRUE(stop) << tree.dump(appB);
    ASSERT_TRUE(stop.press());
    const AtspiNode close = button(appA, "Close", 20s);
    ASSERT_TRUE(close) << tree.dump(appA);
    ASSERT_TRUE(close.press());

    // The next connection from A to B: no password asked, no dialog on B.
    const auto trustedStart = std::chrono::steady_clock::now();
    connectFromHome(a, appA, "Home", "Remote device ID", idB);
    ASSERT_TRUE(startsWith(appB, "Votre écran est contrôlé par", 30s)) << tree.dump(appB) << b.logText() << a.logText();
    std::printf("[figure] trusted connect to the host's banner: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - trustedStart).count()));
    EXPECT_FALSE(tree.findByName(appB, "Accepter", {}, 0ms)) << tree.dump(appB);
    EXPECT_FALSE(field(appA, "Remote device password", 0ms)) << tree.dump(appA);
    raise(a.pid());
    saveWindowShot("account-e2e-trusted-session", appA);
    ASSERT_TRUE(button(appB, "Arrêter").press());
    const AtspiNode closeAgain = button(appA, "Close", 20s);
    ASSERT_TRUE(closeAgain) << tree.dump(appA);
    closeAgain.press();
    EXPECT_EQ(a.stop(), 0);

    // C, signed into another account, gets the ordinary password prompt.
    ProgramProcess c(options("c", "en", "dark"));
    const AtspiNode appC = tree.application(c.pid());
    ASSERT_TRUE(appC) << c.logText();
    ASSERT_FALSE(registeredId(c).empty()) << c.logText();
    place(c.pid(), 0, 0);
    ASSERT_TRUE(go(c.pid(), appC, "Settings"));
    fillAccountForm(appC, "E-mail", "Password", "carl@example.org", "another long password");
    ASSERT_TRUE(button(appC, "Create an account").press());
    ASSERT_TRUE(has(appC, "carl@example.org", 15s)) << tree.dump(appC) << c.logText();
    connectFromHome(c, appC, "Home", "Remote device ID", idB);
    EXPECT_TRUE(field(appC, "Remote device password")) << tree.dump(appC) << c.logText();
    EXPECT_FALSE(tree.findByName(appB, "Accepter", {}, 0ms));
    pressKey("Escape");
    EXPECT_EQ(c.stop(), 0);

    // B signs into the account with the second factor and finds the address book there.
    ASSERT_TRUE(go(b.pid(), appB, "Paramètres"));
    fillAccountForm(appB, "E-mail", "Mot de passe", email, password);
    ASSERT_TRUE(button(appB, "Se connecter").press());
    const AtspiNode codeB = field(appB, "Code à 6 chiffres", 15s);
    ASSERT_TRUE(codeB) << tree.dump(appB) << b.logText();
    raise(b.pid());
    saveWindowShot("account-e2e-code-step-dark-fr", appB);
    ASSERT_TRUE(codeB.setText(freshCode(secret)));
    ASSERT_TRUE(button(appB, "Se connecter").press());
    ASSERT_TRUE(has(appB, email, 15s)) << tree.dump(appB) << b.logText();
    ASSERT_TRUE(has(appB, "Activée")) << tree.dump(appB);
    raise(b.pid());
    saveWindowShot("account-e2e-settings-signed-in-dark-fr", appB);
    ASSERT_TRUE(go(b.pid(), appB, "Carnet d'adresses"));
    EXPECT_TRUE(has(appB, "Workshop", 15s)) << tree.dump(appB) << b.logText();

    std::printf("[figure] whole account scenario: %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::steady_clock::now() - started).count()));
    EXPECT_EQ(b.stop(), 0);
}

}  // namespace
}  // namespace pv::test
