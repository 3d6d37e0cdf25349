/*
 * Builds a bilingual showcase page of the app's widgets, one card per group, laid out under a
 * header in a two-column grid. Each section method builds its widgets and wraps them in a card;
 * text that depends on the language is set in onLanguageChange callbacks that pick the French or
 * English string with tr2. While building, the sections collect demo widgets in hoverDemos_,
 * pressDemos_ and copiedDemo_. stageForPicture then sends them synthetic enter, press and click
 * events so one still picture shows hovered, pressed and copied states, which requires the
 * constructor to have run first.
 */
#include "gallery_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/engine/clock.h"
#include "app/l10n/l10n.h"
#include "app/l10n/l10n_binding.h"
#include "app/theme/pv_colors.h"
#include "app/ui/widgets/pv_accept_button.h"
#include "app/ui/widgets/pv_avatar.h"
#include "app/ui/widgets/pv_badge.h"
#include "app/ui/widgets/pv_card.h"
#include "app/ui/widgets/pv_danger_button.h"
#include "app/ui/widgets/pv_empty.h"
#include "app/ui/widgets/pv_formatters.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_hoverable.h"
#include "app/ui/widgets/pv_icon.h"
#include "app/ui/widgets/pv_id_box.h"
#include "app/ui/widgets/pv_id_field.h"
#include "app/ui/widgets/pv_key_value.h"
#include "app/ui/widgets/pv_mark.h"
#include "app/ui/widgets/pv_navigation_bar.h"
#include "app/ui/widgets/pv_online_dot.h"
#include "app/ui/widgets/pv_platform_icon.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_switch.h"
#include "app/ui/widgets/pv_text.h"
#include "app/ui/widgets/pv_text_button.h"
#include "app/ui/widgets/pv_warning_box.h"

namespace pv {
namespace {

// Default action for demo buttons, which only need to exist and look right.
void noop() {}

// No margins, so nested rows line up with the card's content edge; only the given spacing
// separates items.
QHBoxLayout* row(int spacing = 10)
{
    auto* l = new QHBoxLayout();
    l->setSpacing(spacing);
    l->setContentsMargins(0, 0, 0, 0);
    return l;
}

// A widget or a layout of a column. Layouts are nested rather than wrapped in widgets, so a
// button's hover shadow can spill over the rows below it (a widget paints only inside its parent).
struct Part {
    // The constructors are implicit, so a brace list can mix widgets and layouts directly, as in
    // QList<Part>{box, copied, empty}; exactly one of w and l is set.
    Part(QWidget* widget) : w(widget) {}
    Part(QLayout* layout) : l(layout) {}
    QWidget* w = nullptr;
    QLayout* l = nullptr;
};

// A part without a widget is taken as a layout, so every Part must hold one of the two; all parts
// end up owned by the new widget through its layout.
QWidget* column(const QList<Part>& parts, int spacing = 12)
{
    auto* w = new QWidget();
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (const Part& part : parts) {
        if (part.w) l->addWidget(part.w);
        else l->addLayout(part.l);
    }
    return w;
}

// The item overloads only make intent explicit at call sites; they build the same Part as the
// implicit conversions.
Part item(QLayout* layout) { return Part(layout); }
Part item(QWidget* w) { return Part(w); }

PvText* caption(const QString& text)
{
    auto* t = new PvText(text, PvTypography::labelMedium());
    return t;
}

PvCard* card(QWidget* content, const QString& fr, const QString& en, const QString& subFr = {}, const QString& subEn = {})
{
    auto* c = new PvCard(content);
    // The strings are captured by value because the callback runs after card() has returned; title
    // and subtitle are reapplied together.
    onLanguageChange(c, [c, fr, en, subFr, subEn] {
        c->setTitle(tr2(c, fr, en));
        c->setSubtitle(tr2(c, subFr, subEn));
    });
    return c;
}

// A button whose label follows the language.
template <typename B>
B* labelled(const QString& fr, const QString& en, std::function<void()> action = noop)
{
    // Built with an empty label; the text comes only from the language callback below.
    auto* b = new B({}, std::move(action));
    onLanguageChange(b, [b, fr, en] { b->setLabel(tr2(b, fr, en)); });
    return b;
}

}  // namespace

GalleryPage::GalleryPage(Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 24, 28, 28);
    layout->setSpacing(18);

    auto* header = row(14);
    header->addWidget(new PvMark(44));
    auto* title = new PvText({}, PvTypography::headlineMedium());
    auto* subtitle = new PvText({}, PvTypography::bodySmall());
    // One callback sets both header texts, with title as the tr2 context for both, so they always
    // switch language together.
    onLanguageChange(title, [title, subtitle] {
        title->setText(tr2(title, "Peraview — système de conception", "Peraview — design system"));
        subtitle->setText(tr2(title, "Chaque écran est assemblé à partir de ces éléments.",
                              "Every screen is assembled from these parts."));
    });
    // Stretch factor 1 lets the title column take the width left after the mark.
    header->addWidget(column({item(title), item(subtitle)}, 2), 1);
    layout->addLayout(header);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(18);
    // The button card spans both columns of row 0; the other six cards fill rows 1 to 3 two at a
    // time, and equal column stretches keep the halves even.
    grid->addWidget(buttons(), 0, 0, 1, 2);
    grid->addWidget(idViews(), 1, 0);
    grid->addWidget(presence(), 1, 1);
    grid->addWidget(panels(), 2, 0);
    grid->addWidget(texts(), 2, 1);
    grid->addWidget(controls(), 3, 0);
    grid->addWidget(typography(), 3, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    // The trailing stretch keeps the grid at the top when the window is taller than the content.
    layout->addStretch(1);
}

QWidget* GalleryPage::buttons()
{
    auto* first = row();
    auto* connect = labelled<PvPrimaryButton>("Se connecter", "Connect");
    connect->setIconCode(PvIcons::desktopWindows);
    // Collected so stageForPicture shows this button's hover lift.
    hoverDemos_.append(connect);
    auto* loading = labelled<PvPrimaryButton>("Se connecter", "Connect");
    loading->setLoading(true);
    // Constructed with no arguments instead of through labelled, which always passes an action;
    // its label reads as the no-action case.
    auto* disabled = new PvPrimaryButton();
    onLanguageChange(disabled, [disabled] { disabled->setLabel(tr2(disabled, "Sans action", "No action")); });
    auto* pressed = labelled<PvPrimaryButton>("Renouveler", "Renew");
    pressed->setIconCode(PvIcons::refresh);
    // Collected so stageForPicture gives this button a synthetic press.
    pressDemos_.append(pressed);
    first->addWidget(connect);
    first->addWidget(loading);
    first->addWidget(pressed);
    first->addWidget(disabled);
    first->addStretch(1);

    auto* second = row();
    auto* share = labelled<PvGhostButton>("Partager l'invitation", "Share invitation");
    share->setIconCode(PvIcons::share);
    hoverDemos_.append(share);
    auto* remove = labelled<PvGhostButton>("Supprimer", "Delete");
    remove->setColor(PvColors::danger);
    auto* ghostOff = new PvGhostButton();
    onLanguageChange(ghostOff, [ghostOff] { ghostOff->setLabel(tr2(ghostOff, "Hors ligne", "Offline")); });
    second->addWidget(share);
    second->addWidget(remove);
    second->addWidget(ghostOff);
    second->addWidget(labelled<PvTextButton>("Afficher seulement", "View only"));
    second->addStretch(1);

    auto* third = row();
    third->addWidget(labelled<PvAcceptButton>("Accepter", "Accept"));
    third->addWidget(labelled<PvDangerButton>("Refuser", "Refuse"));
    auto* compact = labelled<PvDangerButton>("Terminer", "End");
    compact->setCompact(true);
    // Vertically centred so the compact button keeps its own height instead of matching the row.
    third->addWidget(compact, 0, Qt::AlignVCenter);
    auto* wide = labelled<PvPrimaryButton>("Pleine largeur", "Full width");
    wide->setExpand(true);
    // setExpand plus stretch factor 1 make this button take all width the other three leave.
    third->addWidget(wide, 1);

    return card(column({item(first), item(second), item(third)}), "Boutons", "Buttons",
                "Principal (survol levé, appui, chargement), secondaire, danger, accepter, texte.",
                "Primary (hover lift, press, loading), ghost, danger, accept, text.");
}

QWidget* GalleryPage::presence()
{
    auto* badges = row(8);
    // A fixed "OK" text, so this badge is not relabelled on a language change.
    badges->addWidget(new PvBadge("OK", PvBadgeTone::ok));
    auto* session = new PvBadge({}, PvBadgeTone::blue);
    onLanguageChange(session, [session] { session->setLabel(tr2(session, "Contrôle en cours", "Session in progress")); });
    badges->addWidget(session);
    auto* grey = new PvBadge({}, PvBadgeTone::grey);
    onLanguageChange(grey, [grey] { grey->setLabel(tr2(grey, "Hors ligne", "Offline")); });
    badges->addWidget(grey);
    auto* warn = new PvBadge({}, PvBadgeTone::warn);
    onLanguageChange(warn, [warn] { warn->setLabel(tr2(warn, "À accorder", "To grant")); });
    badges->addWidget(warn);
    badges->addStretch(1);

    auto* avatars = row(12);
    // Three avatar sizes side by side, centred vertically so the smaller ones do not sit at the
    // top.
    avatars->addWidget(new PvAvatar("AM", 32), 0, Qt::AlignVCenter);
    avatars->addWidget(new PvAvatar("JD", 40), 0, Qt::AlignVCenter);
    avatars->addWidget(new PvAvatar("PV", 56), 0, Qt::AlignVCenter);
    avatars->addSpacing(18);
    auto* off = new PvOnlineDot(false, 10);
    auto* on = new PvOnlineDot(true, 10);
    // The two online dots are pinned at pulse values 0 and 0.45, showing a resting and a mid-pulse
    // state without depending on animation timing.
    on->showPulseValue(0);
    auto* pulsing = new PvOnlineDot(true, 10);
    pulsing->showPulseValue(0.45);
    // Each dot is preceded by 10 px of spacing on top of the row's own 12.
    for (QWidget* dot : {static_cast<QWidget*>(off), static_cast<QWidget*>(on), static_cast<QWidget*>(pulsing)}) {
        avatars->addSpacing(10);
        avatars->addWidget(dot, 0, Qt::AlignVCenter);
    }
    avatars->addStretch(1);

    auto* platforms = row(14);
    // Each platform name serves both as the icon's key and as its caption.
    for (const char* name : {"windows", "linux", "macos", "android", "web"}) {
        auto* pair = row(4);
        pair->addWidget(new PvPlatformIcon(QString::fromLatin1(name)), 0, Qt::AlignVCenter);
        pair->addWidget(caption(QString::fromLatin1(name)), 0, Qt::AlignVCenter);
        platforms->addLayout(pair);
    }
    platforms->addStretch(1);

    // A contact row as the home screen builds it.
    auto* contact = row(12);
    // Margins inside the row inset the contact's content within the hover surface.
    contact->setContentsMargins(8, 6, 8, 6);
    contact->addWidget(new PvAvatar("CL", 36), 0, Qt::AlignVCenter);
    auto* name = new PvText("Claire Laurent", PvTypography::titleSmall());
    auto* line = new PvText({}, PvTypography::bodySmall());
    onLanguageChange(line, [line] { line->setText(tr2(line, "482 913 675, windows, il y a 5 min", "482 913 675, windows, 5 min ago")); });
    auto* nameRow = row(6);
    nameRow->addWidget(new PvOnlineDot(true, 8), 0, Qt::AlignVCenter);
    nameRow->addWidget(name);
    nameRow->addStretch(1);
    contact->addWidget(column({item(nameRow), item(line)}, 2), 1);
    contact->addWidget(labelled<PvTextButton>("Se connecter", "Connect"), 0, Qt::AlignVCenter);
    // The layout is placed in a plain widget so PvHoverable can wrap it; the hoverable goes to
    // hoverDemos_ to show the highlighted row.
    auto* inner = new QWidget();
    inner->setLayout(contact);
    auto* hover = new PvHoverable(inner);
    hoverDemos_.append(hover);

    return card(column({item(badges), item(avatars), item(platforms), item(hover)}, 14), "Présence", "Presence",
                "Badges, avatars, point en ligne, plateformes, ligne survolée.",
                "Badges, avatars, online dot, platforms, a hovered row.");
}

QWidget* GalleryPage::panels()
{
    auto* kv = new PvKeyValue();
    // addRow returns a row index, kept for the language callback, which relabels each row by index
    // while the values stay as set here.
    const int r0 = kv->addRow({}, QStringLiteral("482 913 675"));
    const int r1 = kv->addRow({}, QStringLiteral("TURN"));
    const int r2 = kv->addRow({}, QStringLiteral("1920 × 1080"));
    onLanguageChange(kv, [kv, r0, r1, r2] {
        kv->setLabel(r0, tr2(kv, "Appareil", "Device"));
        kv->setLabel(r1, tr2(kv, "Transport", "Transport"));
        kv->setLabel(r2, tr2(kv, "Écran", "Screen"));
    });
    auto* warning = new PvWarningBox();
    onLanguageChange(warning, [warning] {
        warning->setText(tr2(warning, "Assistant de permissions : À accorder", "Permissions assistant: To grant"));
    });
    auto* empty = new PvEmpty({}, PvIcons::history);
    onLanguageChange(empty, [empty] {
        empty->setMessage(tr2(empty, "Aucune session pour le moment.", "No session yet."));
    });
    return card(column({item(kv), item(warning), item(empty)}), "Panneaux", "Panels",
                "Clé–valeur, avertissement, état vide.", "Key–value, warning, empty state.");
}

QWidget* GalleryPage::idViews()
{
    // The three boxes share the page clock; the third is built with no ID to show the empty state.
    auto* box = new PvIdBox(clock_, QStringLiteral("482 913 675"));
    auto* copied = new PvIdBox(clock_, QStringLiteral("482 913 675"));
    auto* empty = new PvIdBox(clock_);
    for (PvIdBox* b : {box, copied, empty})
        onLanguageChange(b, [b] { b->setLabels(tr2(b, "Copier", "Copy"), tr2(b, "Copié", "Copied")); });
    // The one box stageForPicture clicks to show the copied state.
    copiedDemo_ = copied;
    // Each PvIdBox* converts implicitly into a widget Part; the two ID fields are appended after
    // the boxes.
    QList<Part> items = {box, copied, empty};
    auto* field = new PvIdField();
    field->setText(QStringLiteral("ID: 482-913-6751"));
    // This field has no text; its suffix is a brand-coloured forward arrow.
    auto* hint = new PvIdField();
    auto* go = new PvIcon(PvIcons::arrowForward, 20);
    go->setColor(PvColors::brand);
    hint->setSuffix(go);
    items.append(field);
    items.append(hint);
    return card(column(items, 10), "Identifiants", "Device IDs", "Boîte d'ID (copier, copié, vide) et champ d'ID.",
                "ID box (copy, copied, empty) and ID field.");
}

QWidget* GalleryPage::texts()
{
    auto* kv = new PvKeyValue();
    // A fixed "now" makes every sample give the same text whatever the real clock says.
    const DateTime now = DateTime::local({2026, 12, 14, 9, 30, 0});
    struct Sample {
        QString fr, en;
        std::function<QString(const L10n&)> text;
    };
    using namespace std::chrono_literals;
    // With now at 9:30, subtracting 110 min gives 7:40 the same day and 11 h 15 min gives 22:15
    // the day before, which match their labels. 3900 s is 65 minutes. 1536 is 1.5 × 1024 and 1 <<
    // 30 is 1024³ bytes.
    const QList<Sample> samples = {
        {"il y a 5 min", "5 min ago", [now](const L10n& l) { return relativeDate(l, now - 5min, now); }},
        {"aujourd'hui", "today", [now](const L10n& l) { return relativeDate(l, now - 110min, now); }},
        {"hier", "yesterday", [now](const L10n& l) { return relativeDate(l, now - 11h - 15min, now); }},
        {"il y a 3 jours", "3 days ago", [now](const L10n& l) { return relativeDate(l, now - 72h, now); }},
        {"date longue", "long date", [now](const L10n& l) { return longDate(l, now); }},
        {"date et heure", "date and time", [now](const L10n& l) { return shortDateTime(l, now - 24h * 20); }},
        {"durée", "duration", [](const L10n&) { return durationLabel(3900s) + QStringLiteral(" · ") + durationLabel(7s); }},
        {"tailles", "sizes",
         [](const L10n&) { return bytesLabel(512) + QStringLiteral(" · ") + bytesLabel(1536) + QStringLiteral(" · ") +
                                  bytesLabel(5'000'000) + QStringLiteral(" · ") + bytesLabel(1LL << 30); }},
    };
    QList<int> rows;
    // Rows start blank because the values also depend on the locale, so the callback fills both
    // label and value.
    for (int i = 0; i < samples.size(); ++i) rows.append(kv->addRow({}, QString()));
    // samples and rows are locals of texts(), so they are captured by value for later language
    // changes.
    onLanguageChange(kv, [kv, samples, rows] {
        const L10n& l = L10n::of(kv);
        for (int i = 0; i < samples.size(); ++i) {
            kv->setLabel(rows[i], tr2(kv, samples[i].fr, samples[i].en));
            kv->setValue(rows[i], samples[i].text(l));
        }
    });
    auto* tray = new PvText({}, PvTypography::bodySmall());
    tray->setWordWrap(true);
    onLanguageChange(tray, [tray] {
        const L10n& l = L10n::of(tray);
        // Three tray messages from L10n joined by a dot, filled with a sample name, a session
        // count of 2 and a sample password.
        tray->setText(l.trayControlledBy("Claire") + QStringLiteral(" · ") + l.traySessions(2) +
                      QStringLiteral(" · ") + l.trayPassword("k7Qm2x"));
    });
    return card(column({item(kv), item(tray)}), "Textes", "Texts",
                "Dates relatives, durées, tailles, messages de la zone de notification.",
                "Relative dates, durations, sizes, tray messages.");
}

QWidget* GalleryPage::controls()
{
    auto* switches = row(16);
    auto* on = new PvSwitch();
    on->setChecked(true);
    switches->addWidget(on);
    switches->addWidget(new PvSwitch());
    auto* tick = new QCheckBox();
    tick->setChecked(true);
    auto* untick = new QCheckBox();
    onLanguageChange(tick, [tick, untick] {
        tick->setText(tr2(tick, "Mémoriser", "Remember"));
        untick->setText(tr2(untick, "Bloquer", "Block"));
    });
    switches->addWidget(tick);
    switches->addWidget(untick);
    switches->addStretch(1);

    auto* field = new QLineEdit();
    auto* error = new QLineEdit(QStringLiteral("k7Q"));
    // The pvError property marks this field for the error look named in the card's subtitle.
    error->setProperty("pvError", true);
    onLanguageChange(field, [field] { field->setPlaceholderText(tr2(field, "Rechercher un appareil", "Search a device")); });
    auto* fields = row(10);
    fields->addWidget(field, 1);
    fields->addWidget(error, 1);

    auto* nav = new PvNavigationBar();
    // Destinations start with empty labels; setLabels fills them in the same order, so both lists
    // must stay in step.
    nav->setDestinations({{PvIcons::home, {}}, {PvIcons::importContacts, {}}, {PvIcons::schedule, {}}, {PvIcons::settings, {}}});
    onLanguageChange(nav, [nav] {
        nav->setLabels({tr2(nav, "Accueil", "Home"), tr2(nav, "Carnet d'adresses", "Address book"),
                        tr2(nav, "Historique", "History"), tr2(nav, "Paramètres", "Settings")});
    });
    nav->setSelectedIndex(0);
    nav->setMinimumHeight(80);
    return card(column({item(switches), item(fields), item(nav)}, 14), "Contrôles standard", "Standard controls",
                "Interrupteurs, cases, champs (normal, erreur), barre de navigation.",
                "Switches, check boxes, fields (normal, error), navigation bar.");
}

QWidget* GalleryPage::typography()
{
    auto* w = new QWidget();
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    // The style names are fixed descriptive text and are not translated.
    const QList<std::pair<QString, PvTextStyle>> styles = {
        {"Display medium 32", PvTypography::displayMedium()}, {"Headline medium 26", PvTypography::headlineMedium()},
        {"Headline small 20", PvTypography::headlineSmall()}, {"Title large 17", PvTypography::titleLarge()},
        {"Title medium 15", PvTypography::titleMedium()},     {"Body large 15 — Inter", PvTypography::bodyLarge()},
        {"Body medium 14 — Inter", PvTypography::bodyMedium()}, {"Body small 12 — muted", PvTypography::bodySmall()},
        {"Label large 14/600", PvTypography::labelLarge()},   {"Label medium 12/500", PvTypography::labelMedium()},
    };
    for (const auto& [name, style] : styles) l->addWidget(new PvText(name, style));
    return card(w, "Typographie", "Typography", "Sora pour les titres, Inter pour le texte.",
                "Sora for headings, Inter for text.");
}

// Must run after construction, since it only acts on the widgets the section methods collected.
void GalleryPage::stageForPicture()
{
    for (QWidget* w : hoverDemos_) {
        // Both the enter event and the WA_UnderMouse flag are applied, so widgets that react to
        // either one paint their hover look.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(w, &enter);
        w->setAttribute(Qt::WA_UnderMouse, true);
    }
    for (QWidget* w : pressDemos_) {
        // A left press at the widget's centre with no release, so the button stays in its pressed
        // state for the picture.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(w->width() / 2.0, w->height() / 2.0),
                          QPointF(w->width() / 2.0, w->height() / 2.0), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &press);
    }
    // qobject_cast gives null if copiedDemo_ is unset or not a PvIdBox, and the click is then
    // skipped; clicking the copy button moves the box to its copied state through its own handler.
    if (auto* box = qobject_cast<PvIdBox*>(copiedDemo_)) {
        if (auto* button = qobject_cast<QAbstractButton*>(box->copyButton())) button->click();
    }
}

}  // namespace pv
