/*
 * Tests language resolution and live relabelling. resolveL10n maps stored language text to French
 * or English by its leading language code, ignoring case, and falls back to English. The tray
 * strings are formatted for each language. setInterfaceLanguage on a widget re-runs the
 * onLanguageChange callbacks of that widget and its descendants, and tr2 picks the French or
 * English text from the widget's language.
 */
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_binding.h"
#include "app/l10n/l10n_fr.h"

namespace pv {
namespace {

TEST(L10n, StoredLanguagesResolveToFrenchOrEnglish)
{
    const struct {
        const char* stored;
        const char* shown;
    } cases[] = {{"fr", "fr"}, {"en", "en"}, {"de", "en"}, {"fr_CA", "fr"}, {"en-GB", "en"}, {"FR", "fr"}, {"", "en"}, {"xx", "en"}};
    for (const auto& c : cases) EXPECT_EQ(resolveL10n(QString::fromLatin1(c.stored)).localeName(), c.shown) << c.stored;
    EXPECT_EQ(lookupL10n(QLocale(QLocale::French, QLocale::Canada)).localeName(), "fr");
    EXPECT_EQ(lookupL10n(QLocale(QLocale::German)).localeName(), "en");
    EXPECT_TRUE(isSupportedL10n(QLocale(QLocale::English, QLocale::UnitedKingdom)));
    EXPECT_FALSE(isSupportedL10n(QLocale(QLocale::German)));
}

TEST(L10n, TrayMessagesInBothLanguages)
{
    const L10n& en = resolveL10n("en");
    const L10n& fr = resolveL10n("fr");
    EXPECT_EQ(en.trayControlledBy("Ana"), "Controlled by Ana");
    EXPECT_EQ(fr.trayControlledBy("Ana"), "Contrôlé par Ana");
    EXPECT_EQ(en.traySessions(2), "2 active session(s)");
    EXPECT_EQ(fr.traySessions(1), "1 session(s) en cours");
    EXPECT_EQ(en.trayPassword("k7Qm2x"), "Password k7Qm2x");
    EXPECT_EQ(fr.trayPassword("k7Qm2x"), "Mot de passe k7Qm2x");
    // The French object is an L10nFr.
    EXPECT_NE(dynamic_cast<const L10nFr*>(&fr), nullptr);
}

TEST(L10n, ALanguageSwitchRelabelsEveryBoundViewAtOnce)
{
    QWidget window;
    setInterfaceLanguage(&window, "fr");
    auto* screen = new QWidget(&window);
    auto* nested = new QWidget(screen);
    QString title, label;
    // onLanguageChange runs the callback once at registration, so title is set before any switch.
    onLanguageChange(screen, [&] { title = tr2(screen, "Accueil", "Home"); });
    onLanguageChange(nested, [&] { label = tr2(nested, "Copier", "Copy"); });
    EXPECT_EQ(title, "Accueil");
    EXPECT_EQ(label, "Copier");

    setInterfaceLanguage(&window, "en");
    EXPECT_EQ(title, "Home");
    EXPECT_EQ(label, "Copy");

    // An unsupported stored language shows English; the stored value is the caller's and untouched.
    setInterfaceLanguage(&window, "fr");
    const QString stored = "de";
    // "de" is unsupported, so the views show English.
    setInterfaceLanguage(&window, stored);
    EXPECT_EQ(title, "Home");
    EXPECT_EQ(L10n::of(nested).localeName(), "en");
    EXPECT_EQ(stored, "de");
}

TEST(L10n, AViewBuiltAloneTakesTheLanguageOfWhereItIsPut)
{
    QWidget english;
    setInterfaceLanguage(&english, "en");
    QWidget french;
    setInterfaceLanguage(&french, "fr");
    auto* row = new QWidget(&english);
    QString text;
    onLanguageChange(row, [&] { text = tr2(row, "Hors ligne", "Offline"); });
    EXPECT_EQ(text, "Offline");
    // Moving the row under the French window re-runs its callback with the new parent's language.
    row->setParent(&french);
    EXPECT_EQ(text, "Hors ligne");
}

}  // namespace
}  // namespace pv
