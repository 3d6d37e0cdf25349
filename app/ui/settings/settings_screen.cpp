/*
 * Builds the scrolling settings page: a profile card, the account section, the security card, a
 * background and startup card, the connection log and an about card. Each control writes through
 * AppController::updateSettings on a user action. refresh runs on every controller change and
 * copies the stored settings back without re-triggering those writes, because combo boxes are set
 * with signals blocked and switch rows ignore unchanged values. The display name is stored only
 * when editing finishes, while the avatar initials follow every keystroke.
 */
#include "app/ui/settings/settings_screen.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/l10n/l10n_binding.h"
#include "app/services/desktop/app_shell_channel.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_typography.h"
#include "app/ui/settings/account_section.h"
#include "app/ui/settings/connection_log_card.h"
#include "app/ui/settings/initials.h"
#include "app/ui/settings/security_card.h"
#include "app/ui/settings/setting_switch_row.h"
#include "app/ui/widgets/pv_avatar.h"
#include "app/ui/widgets/pv_card.h"
#include "app/ui/widgets/pv_mark.h"
#include "app/ui/widgets/pv_scroll_page.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {
namespace {

// The native side writes or removes the autostart entry; the setting follows whatever it answered.
QCoro::Task<> setLaunchAtLogin(QPointer<AppController> c, bool on)
{
    // The controller is held in a QPointer and checked before and after the await, since it may be
    // destroyed while the native call is pending.
    if (!c) co_return;
    co_await c->appShell().setLaunchAtLogin(on);
    if (!c) co_return;
    // The stored launchAtLogin value is written only after the shell call has completed.
    co_await c->updateSettings(c->settings().copyWith({.launchAtLogin = on}));
}

// Installs a margin-free vertical layout on w with the given spacing.
QVBoxLayout* column(QWidget* w, int spacing = 4)
{
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Signals are blocked so that selecting the stored value is not taken as a user choice. A value
// that no item holds gives index -1, which leaves the box with no current item.
void selectData(QComboBox* box, const QString& value)
{
    const QSignalBlocker block(box);
    box->setCurrentIndex(box->findData(value));
}

}  // namespace

SettingsScreen::SettingsScreen(AppController& controller, QWidget* parent) : QWidget(parent), c_(controller)
{
    setObjectName(QStringLiteral("settingsScreen"));
    // All cards are stacked in one column on the page returned by addPvScrollPage.
    QWidget* page = addPvScrollPage(this, QStringLiteral("settingsPage"));
    auto* cards = new QVBoxLayout(page);
    cards->setContentsMargins(24, 24, 24, 24);
    cards->setSpacing(16);
    heading_ = new PvText({}, PvTypography::headlineSmall());
    cards->addWidget(heading_);

    // Profile.
    auto* profileBody = new QWidget();
    auto* profileColumn = column(profileBody, 14);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(14);
    avatar_ = new PvAvatar({}, 48);
    avatar_->setObjectName(QStringLiteral("profileAvatar"));
    nameRow->addWidget(avatar_);
    auto* nameColumn = new QVBoxLayout();
    nameColumn->setSpacing(6);
    nameLabel_ = new PvText({}, PvTypography::labelMedium());
    name_ = new QLineEdit();
    name_->setObjectName(QStringLiteral("displayName"));
    // The field starts with the stored name. refresh never overwrites the text, only the
    // placeholder.
    name_->setText(QString::fromStdString(c_.settings().displayName));
    nameColumn->addWidget(nameLabel_);
    nameColumn->addWidget(name_);
    nameRow->addLayout(nameColumn, 1);
    profileColumn->addLayout(nameRow);
    // The initials follow every keystroke, but the name is stored only on editingFinished.
    connect(name_, &QLineEdit::textChanged, this, &SettingsScreen::refreshInitials);
    connect(name_, &QLineEdit::editingFinished, this, [this] {
        // The name is trimmed before comparing, so added surrounding spaces alone cause no update.
        // An empty name is stored as empty, and the device name then shows as the placeholder and
        // in the initials.
        const std::string name = name_->text().trimmed().toStdString();
        if (name != c_.settings().displayName) c_.updateSettings(c_.settings().copyWith({.displayName = name}));
    });
    auto* choices = new QHBoxLayout();
    choices->setSpacing(14);
    // dropDown fills label and box through its reference parameters and places each pair in an
    // equal-width column.
    auto dropDown = [&](PvText*& label, QComboBox*& box, const char* name) {
        auto* col = new QVBoxLayout();
        col->setSpacing(6);
        label = new PvText({}, PvTypography::labelMedium());
        box = new QComboBox();
        box->setObjectName(QString::fromLatin1(name));
        col->addWidget(label);
        col->addWidget(box);
        choices->addLayout(col, 1);
    };
    dropDown(languageLabel_, language_, "language");
    dropDown(themeLabel_, theme_, "theme");
    language_->addItem(QStringLiteral("Français"), QStringLiteral("fr"));
    language_->addItem(QStringLiteral("English"), QStringLiteral("en"));
    // Theme items get empty text here. The language handler labels them by index 0 to 2, which
    // relies on this exact order.
    for (const char* mode : {"system", "light", "dark"}) theme_->addItem(QString(), QVariant(QString::fromLatin1(mode)));
    // activated fires only on a user choice, not on selectData's programmatic change. An item
    // without data is ignored.
    connect(language_, &QComboBox::activated, this, [this](int index) {
        const QString code = language_->itemData(index).toString();
        if (!code.isEmpty()) c_.updateSettings(c_.settings().copyWith({.locale = code.toStdString()}));
    });
    connect(theme_, &QComboBox::activated, this, [this](int index) {
        const QString mode = theme_->itemData(index).toString();
        if (!mode.isEmpty()) c_.updateSettings(c_.settings().copyWith({.themeMode = mode.toStdString()}));
    });
    profileColumn->addLayout(choices);
    profile_ = new PvCard(profileBody);
    profile_->setObjectName(QStringLiteral("profileCard"));
    cards->addWidget(profile_);

    // Account, then security (which takes the account's trust switch).
    account_ = new AccountSection(c_);
    cards->addWidget(account_);
    // The account section is built first because its trust row is moved into the security card.
    security_ = new SecurityCard(c_, account_->trustDevicesRow());
    cards->addWidget(security_);

    // Background and startup.
    auto* backgroundBody = new QWidget();
    auto* backgroundColumn = column(backgroundBody);
    // Each background switch is named for lookup by row(), added to the column in creation order,
    // and writes a single settings field.
    auto settingSwitch = [this, backgroundColumn](const char* name, std::function<AppSettings::Changes(bool)> change) {
        auto* row = new SettingSwitchRow([this, change](bool on) { c_.updateSettings(c_.settings().copyWith(change(on))); });
        row->setObjectName(QString::fromLatin1(name));
        backgroundColumn->addWidget(row);
        return row;
    };
    runInBackground_ =
        settingSwitch("runInBackground", [](bool on) { return AppSettings::Changes{.runInBackground = on}; });
    floatingTools_ =
        settingSwitch("floatingSessionTools", [](bool on) { return AppSettings::Changes{.floatingSessionTools = on}; });
    stats_ = settingSwitch("showSessionStats", [](bool on) { return AppSettings::Changes{.showSessionStats = on}; });
    mini_ = settingSwitch("miniWhenHosted", [](bool on) { return AppSettings::Changes{.miniWhenHosted = on}; });
    // Launch at login does not write the setting directly. setLaunchAtLogin first calls the native
    // shell, and only then updates the setting.
    launchAtLogin_ = new SettingSwitchRow([this](bool on) { setLaunchAtLogin(&c_, on); });
    launchAtLogin_->setObjectName(QStringLiteral("launchAtLogin"));
    backgroundColumn->addWidget(launchAtLogin_);
    background_ = new PvCard(backgroundBody);
    background_->setObjectName(QStringLiteral("backgroundCard"));
    cards->addWidget(background_);

    log_ = new ConnectionLogCard(c_);
    cards->addWidget(log_);

    // About.
    auto* aboutBody = new QWidget();
    auto* aboutColumn = column(aboutBody, 10);
    telemetry_ = new SettingSwitchRow(
        [this](bool on) { c_.updateSettings(c_.settings().copyWith({.telemetry = on})); });
    telemetry_->setObjectName(QStringLiteral("telemetry"));
    aboutColumn->addWidget(telemetry_);
    auto* mark = new QHBoxLayout();
    mark->setSpacing(12);
    mark->addWidget(new PvMark(28));
    version_ = new PvText({}, PvTypography::bodySmall());
    version_->setObjectName(QStringLiteral("aboutVersion"));
    version_->setWordWrap(true);
    mark->addWidget(version_, 1);
    aboutColumn->addLayout(mark);
    about_ = new PvCard(aboutBody);
    about_->setObjectName(QStringLiteral("aboutCard"));
    cards->addWidget(about_);
    // The stretch keeps the cards at the top when the page is taller than they are.
    cards->addStretch(1);

    onLanguageChange(this, [this] {
        heading_->setText(tr2(this, "Paramètres", "Settings"));
        profile_->setTitle(tr2(this, "Profil", "Profile"));
        nameLabel_->setText(tr2(this, "Pseudo", "Display name"));
        name_->setAccessibleName(nameLabel_->text());
        languageLabel_->setText(tr2(this, "Langue", "Language"));
        language_->setAccessibleName(languageLabel_->text());
        themeLabel_->setText(tr2(this, "Thème", "Theme"));
        theme_->setAccessibleName(themeLabel_->text());
        theme_->setItemText(0, tr2(this, "Système", "System"));
        theme_->setItemText(1, tr2(this, "Clair", "Light"));
        theme_->setItemText(2, tr2(this, "Sombre", "Dark"));
        background_->setTitle(tr2(this, "Arrière-plan et démarrage", "Background and startup"));
        runInBackground_->setTexts(
            tr2(this, "Rester actif en arrière-plan", "Keep running in the background"),
            tr2(this,
                "Fermer la fenêtre garde Peraview joignable. L'icône dans la barre des menus donne accès aux actions "
                "rapides.",
                "Closing the window keeps Peraview reachable. The menu bar icon gives quick actions."));
        floatingTools_->setTexts(
            tr2(this, "Outils de session flottants", "Floating session tools"),
            tr2(this, "Remplace la barre d'outils par une pastille déplaçable pendant la session.",
                "Replaces the toolbar by a draggable pill during the session."));
        stats_->setTexts(tr2(this, "Afficher les statistiques de session", "Show session statistics"),
                         tr2(this, "Résolution, débit et codec dans le coin de la vue distante.",
                             "Resolution, bitrate and codec in the corner of the remote view."));
        mini_->setTexts(
            tr2(this, "Réduire la fenêtre pendant un contrôle", "Shrink the window while controlled"),
            tr2(this,
                "Quand cet ordinateur est contrôlé, la fenêtre se réduit en bas à droite de l'écran pour ne pas gêner.",
                "When this computer is controlled, the window shrinks to the bottom right corner to stay out of the "
                "way."));
        launchAtLogin_->setTexts(tr2(this, "Lancer à l'ouverture de session", "Launch at login"));
        about_->setTitle(tr2(this, "À propos", "About"));
        telemetry_->setTexts(tr2(this, "Télémétrie anonyme", "Anonymous telemetry"),
                             tr2(this,
                                 "Taux d'échec de connexion, part de sessions relayées, plantages. Aucune donnée "
                                 "personnelle.",
                                 "Connection failure rate, relayed session share, crashes. No personal data."));
        refresh();
    });
    // Every controller change refreshes all of this screen's own controls.
    connect(&c_, &AppController::changed, this, &SettingsScreen::refresh);
}

SettingSwitchRow* SettingsScreen::row(const QString& objectName) const
{
    // Searches all descendants recursively by object name and returns null when no switch row
    // matches.
    return findChild<SettingSwitchRow*>(objectName);
}

void SettingsScreen::refreshInitials()
{
    const QString typed = name_->text();
    // An empty field falls back to the device name, so the avatar matches the placeholder shown in
    // the field.
    avatar_->setInitials(initialsOf(typed.isEmpty() ? QString::fromStdString(c_.deviceName()) : typed));
}

void SettingsScreen::refresh()
{
    const AppSettings& s = c_.settings();
    // The placeholder follows the current device name, which is what an empty display name shows.
    name_->setPlaceholderText(QString::fromStdString(c_.deviceName()));
    refreshInitials();
    selectData(language_, QString::fromStdString(s.locale));
    selectData(theme_, QString::fromStdString(s.themeMode));
    runInBackground_->setValue(s.runInBackground);
    floatingTools_->setValue(s.floatingSessionTools);
    stats_->setValue(s.showSessionStats);
    mini_->setValue(s.miniWhenHosted);
    launchAtLogin_->setValue(s.launchAtLogin);
    telemetry_->setValue(s.telemetry);
    // The version line is rebuilt on each refresh, so it follows both the app version and the
    // language.
    version_->setText(QStringLiteral("Peraview ") + QString::fromStdString(c_.appVersion()) +
                      tr2(this, ". Chiffrement de bout en bout, infrastructure européenne.",
                          ". End-to-end encryption, European infrastructure."));
}

}  // namespace pv
