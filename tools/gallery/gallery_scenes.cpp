/*
 * Builds the offscreen windows that the gallery renders to pictures, plus one interactive window
 * for live browsing. Every picture scene starts from window(), which themes the widget, sets its
 * language and forces reduced motion, then adds content, usually over the backdrop() card, and
 * calls settle() before and after opening a dialog, sheet or snack so the overlay appears over an
 * already laid-out window. Text is given through onLanguageChange callbacks with French and
 * English pairs passed to tr2. live() instead wires three switches to one apply step that restyles
 * the application, language and motion at runtime.
 */
#include "gallery_scenes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/engine/clock.h"
#include "app/l10n/l10n_binding.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_theme.h"
#include "app/ui/splash/splash_screen.h"
#include "app/ui/widgets/pv_card.h"
#include "app/ui/widgets/pv_dialog_panel.h"
#include "app/ui/widgets/pv_dialogs.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_id_box.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_snack_host.h"
#include "app/ui/widgets/pv_switch.h"
#include "app/ui/widgets/pv_text.h"
#include "app/ui/widgets/pv_text_button.h"
#include "gallery_page.h"

namespace pv::GalleryScenes {
namespace {

// Returns a parentless widget, so the caller owns it; WA_DontShowOnScreen lets show() lay it out
// and paint it for grab() without mapping a window, and auto-fill paints the theme background
// behind transparent children.
QWidget* window(bool dark, const QString& lang, QSize size)
{
    auto* w = new QWidget();
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->setAutoFillBackground(true);
    (dark ? PvTheme::dark() : PvTheme::light()).apply(w);
    setInterfaceLanguage(w, lang);
    PvMotion::setReduced(w, true);  // still pictures show the end of every transition
    w->resize(size);
    return w;
}

// A plain home-like backdrop for the modal scenes.
void backdrop(QWidget* w, Clock& clock)
{
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* box = new PvIdBox(clock, QStringLiteral("482 913 675"));
    onLanguageChange(box, [box] { box->setLabels(tr2(box, "Copier", "Copy"), tr2(box, "Copié", "Copied")); });
    auto* card = new PvCard(box);
    onLanguageChange(card, [card] {
        card->setTitle(tr2(card, "Cet appareil", "This device"));
        card->setSubtitle(tr2(card, "Communiquez cet ID à la personne qui doit vous aider.",
                              "Share this ID with the person who will help you."));
    });
    layout->addWidget(card);
    layout->addStretch(1);
}

// Showing and then running the event loop twice lets a second pass handle events posted while the
// first pass ran, such as deferred layout requests, so the window is complete before it is
// grabbed.
void settle(QWidget* w)
{
    w->show();
    QApplication::processEvents();
    QApplication::processEvents();
}

}  // namespace

QWidget* controls(Clock& clock, bool dark, const QString& lang)
{
    // The starting height is a placeholder; the height is replaced by the layout's size hint once
    // the page is added, while the width stays at 1180.
    QWidget* w = window(dark, lang, QSize(1180, 100));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new GalleryPage(clock);
    layout->addWidget(page);
    w->resize(1180, w->sizeHint().height());
    // The page is shown and laid out before its demos are staged, then settled again so the staged
    // hover, press and copied states are painted.
    settle(w);
    page->stageForPicture();
    settle(w);
    return w;
}

QWidget* dialog(Clock& clock, bool dark, const QString& lang)
{
    QWidget* w = window(dark, lang, QSize(760, 520));
    // The backdrop is settled before the dialog opens so the dialog appears over a finished
    // window.
    backdrop(w, clock);
    settle(w);
    auto* panel = new PvDialogPanel();
    onLanguageChange(panel, [panel] {
        panel->setTitle(tr2(panel, "Partager l'invitation", "Share invitation"));
    });
    auto* body = new PvText({}, {PvTypography::inter(14), 1.5, PvTone::text});
    body->setWordWrap(true);
    onLanguageChange(body, [body] {
        body->setText(tr2(body,
                          "Connectez-vous à mon appareil avec Peraview : peraview://connect/482913675 (ID 482 913 675, mot de passe k7Qm2x)",
                          "Connect to my device with Peraview: peraview://connect/482913675 (ID 482 913 675, password k7Qm2x)"));
    });
    panel->setBody(body);
    // The empty callbacks make these buttons inert; they exist only to be drawn.
    auto* copy = new PvTextButton({}, [] {});
    auto* share = new PvPrimaryButton({}, [] {});
    // One callback on the copy button sets both labels, so the share label follows the copy
    // button's language callback rather than its own.
    onLanguageChange(copy, [copy, share] {
        copy->setLabel(tr2(copy, "Copier", "Copy"));
        share->setLabel(tr2(share, "Partager l'invitation", "Share invitation"));
    });
    panel->addAction(copy);
    panel->addAction(share);
    openPvDialog(w, panel);
    settle(w);
    return w;
}

QWidget* sheet(Clock& clock, bool dark, const QString& lang)
{
    QWidget* w = window(dark, lang, QSize(760, 560));
    // The sheet content is built by hand here and passed to openPvSheet after the backdrop is
    // settled.
    backdrop(w, clock);
    settle(w);
    auto* content = new QWidget();
    auto* l = new QVBoxLayout(content);
    l->setContentsMargins(22, 18, 22, 22);
    l->setSpacing(10);
    auto* title = new PvText({}, PvTypography::titleLarge());
    auto* id = new PvText(QStringLiteral("482 913 675"), PvTypography::headlineMedium());
    auto* label = new PvText({}, PvTypography::labelLarge());
    auto* help = new PvText({}, PvTypography::bodySmall());
    help->setWordWrap(true);
    auto* password = new QLineEdit();
    // Six underscores, one for each of the six characters the help text asks for.
    password->setPlaceholderText(QStringLiteral("______"));
    auto* remember = new PvSwitch();
    auto* rememberText = new PvText({}, PvTypography::bodyMedium());
    auto* rememberHelp = new PvText({}, PvTypography::bodySmall());
    rememberHelp->setWordWrap(true);
    auto* connect = new PvPrimaryButton({}, [] {});
    connect->setExpand(true);
    // Captures by value the widget pointers, which outlive the callback because they all end up
    // inside content.
    onLanguageChange(content, [=] {
        title->setText(tr2(content, "Contrôler un appareil", "Control a device"));
        label->setText(tr2(content, "Mot de passe de l'appareil distant", "Remote device password"));
        help->setText(tr2(content, "Demandez à la personne les 6 caractères affichés sur son écran.",
                          "Ask the person for the 6 characters shown on their screen."));
        rememberText->setText(tr2(content, "Mémoriser le mot de passe", "Remember the password"));
        rememberHelp->setText(tr2(content, "Enregistré sur cet appareil uniquement. Utile avec le mot de passe permanent.",
                                  "Saved on this device only. Best used with the permanent password."));
        connect->setLabel(tr2(content, "Se connecter", "Connect"));
    });
    l->addWidget(title);
    l->addWidget(id);
    l->addSpacing(4);
    l->addWidget(label);
    l->addWidget(help);
    l->addWidget(password);
    auto* rememberRow = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(rememberText);
    texts->addWidget(rememberHelp);
    // The two texts take the spare width and the switch stays at the right edge, centred against
    // both lines.
    rememberRow->addLayout(texts, 1);
    rememberRow->addWidget(remember, 0, Qt::AlignVCenter);
    l->addLayout(rememberRow);
    l->addSpacing(6);
    l->addWidget(connect);
    openPvSheet(w, content);
    settle(w);
    // Focus is set after the sheet is open and settled, then settled again so the focused field is
    // drawn in the picture.
    password->setFocus();
    settle(w);
    return w;
}

QWidget* snack(Clock& clock, bool dark, const QString& lang)
{
    QWidget* w = window(dark, lang, QSize(760, 360));
    backdrop(w, clock);
    // The snack host is created as a child of w and settled with the window before showPvSnack is
    // called on w.
    new PvSnackHost(w, clock);
    settle(w);
    showPvSnack(w, tr2(w, "Cet ID n'existe pas.", "This ID does not exist."));
    settle(w);
    return w;
}

QWidget* splash(Clock& clock, bool dark)
{
    // Three frames of 360 pixels side by side, always in English since the splash takes no
    // language.
    QWidget* w = window(dark, QStringLiteral("en"), QSize(3 * 360, 360));
    // Reduced motion is cleared for this scene so the frames at 0.35 and 0.65 show their own point
    // of the animation rather than the end of it.
    PvMotion::clearReduced(w);
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (qreal t : {0.35, 0.65, 1.0}) {
        auto* s = new SplashScreen(clock, false, {});
        s->showFrame(t);
        layout->addWidget(s);
    }
    settle(w);
    return w;
}

QWidget* live(Clock& clock)
{
    auto* root = new QWidget();
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(16, 10, 16, 10);
    auto* dark = new PvSwitch();
    auto* french = new PvSwitch();
    auto* reduced = new PvSwitch();
    // French starts checked, so the first apply() shows the light theme in French with full
    // motion.
    french->setChecked(true);
    auto* darkLabel = new PvText(QStringLiteral("Dark"));
    auto* frLabel = new PvText(QStringLiteral("Français"));
    auto* reducedLabel = new PvText(QStringLiteral("Reduced motion"));
    for (auto [sw, label] : {std::pair{dark, darkLabel}, std::pair{french, frLabel}, std::pair{reduced, reducedLabel}}) {
        bar->addWidget(sw);
        bar->addWidget(label);
        bar->addSpacing(16);
    }
    bar->addStretch(1);
    auto* dialogButton = new PvGhostButton(QStringLiteral("Dialog"));
    auto* sheetButton = new PvGhostButton(QStringLiteral("Sheet"));
    auto* snackButton = new PvGhostButton(QStringLiteral("Snack"));
    bar->addWidget(dialogButton);
    bar->addWidget(sheetButton);
    bar->addWidget(snackButton);
    layout->addLayout(bar);
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setWidget(new GalleryPage(clock));
    layout->addWidget(scroll, 1);
    new PvSnackHost(root, clock);

    // The theme goes to the whole application, unlike the picture scenes where it is applied to
    // one window; language and motion are set on root only.
    auto apply = [=] {
        (dark->isChecked() ? PvTheme::dark() : PvTheme::light()).apply(*qApp);
        setInterfaceLanguage(root, french->isChecked() ? QStringLiteral("fr") : QStringLiteral("en"));
        PvMotion::setReduced(root, reduced->isChecked());
    };
    // root is the connection context, so these connections end when root is destroyed.
    for (PvSwitch* sw : {dark, french, reduced}) QObject::connect(sw, &QAbstractButton::toggled, root, apply);
    // The texts are read through tr2 when the button is pressed, so they follow the language
    // active at that moment but do not change if the language is switched while the overlay is
    // open.
    dialogButton->setOnPressed([root] {
        auto* panel = new PvDialogPanel();
        panel->setTitle(tr2(root, "Partager l'invitation", "Share invitation"));
        panel->setBodyText(tr2(root, "Un dialogue modal sur un voile bleu nuit.", "A modal dialog over a navy barrier."));
        auto* ok = new PvPrimaryButton(QStringLiteral("OK"));
        // Closes the dialog route that holds the OK button, passing true.
        ok->setOnPressed([ok] { closePvRoute(ok, true); });
        panel->addAction(ok);
        openPvDialog(root, panel);
    });
    sheetButton->setOnPressed([root] {
        auto* text = new PvText(tr2(root, "Une feuille, au plus 420 pixels de large.", "A sheet, at most 420 pixels wide."));
        text->setWordWrap(true);
        auto* box = new QWidget();
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(22, 22, 22, 22);
        l->addWidget(text);
        openPvSheet(root, box);
    });
    snackButton->setOnPressed([root] { showPvSnack(root, tr2(root, "Cet ID n'existe pas.", "This ID does not exist.")); });
    apply();
    // root has no parent; main() shows it and deletes it after the event loop ends.
    root->resize(1220, 900);
    return root;
}

}  // namespace pv::GalleryScenes
