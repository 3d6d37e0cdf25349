/*
 * Drives the full screen of one outgoing session from the engine's state. Every change of the
 * engine or the controller runs rebuild, which picks the waiting, live or ended stage in the body
 * stack, fills the toolbar or the floating tools, and shows the warnings and overlays over the
 * picture. The remote view is created on the first live phase and then kept. Chat and files live
 * in a side panel beside the body, or with floating tools inside those tools and dialogs. Commands
 * go straight to the engine, some through asynchronous choosers and toggles that check the screen
 * still exists after each wait. Closing clears the engine pointer and removes the session a turn
 * of the event loop later.
 */
#include "app/ui/session/session_screen.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include "app/l10n/l10n.h"
#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/session/session_engine.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"
#include "app/ui/session/chat_panel.h"
#include "app/ui/session/files_panel.h"
#include "app/ui/session/floating_session_tools.h"
#include "app/ui/session/remote_view.h"
#include "app/ui/session/session_texts.h"
#include "app/ui/session/session_toolbar.h"
#include "app/ui/session/session_tools.h"
#include "app/ui/session/stats_overlay.h"
#include "app/ui/session/touch_gestures.h"
#include "app/ui/widgets/pv_badge.h"
#include "app/ui/widgets/pv_button.h"
#include "app/ui/widgets/pv_dialog_panel.h"
#include "app/ui/widgets/pv_dialogs.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_icon.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_snack_host.h"
#include "app/ui/widgets/pv_text.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace pv {
namespace {

// One entry of a chooser sheet: the label shown and the value returned when it is picked.
struct Choice {
    QString label;
    QVariant value;
};

// The shared bottom sheet with one entry per choice; none when dismissed.
QCoro::Task<QVariant> choose(QWidget* context, QString title, std::vector<Choice> choices)
{
    // The builder holds its own copies of the title and choices for whenever the sheet runs it.
    // Each entry closes the sheet with its own value, and callers treat an invalid QVariant as a
    // dismissal.
    auto builder = [title, choices] {
        auto* panel = new QWidget();
        panel->setObjectName(QStringLiteral("choiceSheet"));
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(2);
        column->addWidget(new PvText(title, PvTypography::titleMedium(), panel));
        for (const Choice& c : choices) {
            auto* entry = new PvButton(PvButton::Variant::text, c.label, {}, panel);
            entry->setObjectName(QStringLiteral("choice"));
            // The value is captured per entry, so each button returns its own choice.
            entry->setOnPressed([entry, value = c.value] { closePvRoute(entry, value); });
            column->addWidget(entry);
        }
        return panel;
    };
    auto shown = showPvSheet(context, std::move(builder));
    co_return co_await std::move(shown);
}

// The connecting, live and end views stand on the stage colour.
class Stage final : public QWidget {
public:
    // Paints its whole rect in the stage colour under whatever its layout holds.
    explicit Stage(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), PvColors::stage);
    }
};

// Centred text in the on-colour, for use over a Stage.
PvText* whiteText(const QString& text, const PvTextStyle& style, QWidget* parent)
{
    auto* t = new PvText(text, style, parent);
    t->setColor(PvColors::onColor);
    t->setAlignment(Qt::AlignHCenter);
    return t;
}

}  // namespace

// The toolbar sits over a row of the body stack and the hidden side panel. The stages are added to
// the stack as waiting, live, ended, and the final rebuild picks the one shown.
SessionScreen::SessionScreen(AppController& controller, SessionEngine* engine, Clock& clock, QWidget* parent)
    : QWidget(parent), c_(controller), engine_(engine), clock_(clock)
{
    setObjectName(QStringLiteral("sessionScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The toolbar's end button goes through endSession, which tells the host before closing.
    toolbar_ = new SessionToolbar([this] { endSession(); }, this);
    column->addWidget(toolbar_);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    body_ = new QStackedWidget(this);
    row->addWidget(body_, 1);
    side_ = new QWidget(this);
    side_->setObjectName(QStringLiteral("sessionSidePanel"));
    auto* sideLayout = new QVBoxLayout(side_);
    sideLayout->setContentsMargins(1, 0, 0, 0);  // the border line on the left
    side_->hide();
    row->addWidget(side_);
    column->addLayout(row, 1);

    // Connecting.
    waiting_ = new Stage();
    {
        auto* col = new QVBoxLayout(waiting_);
        col->setSpacing(16);
        col->addStretch(1);
        // A text button held in its loading state serves as the spinner. It takes no focus, so Tab
        // never lands on it.
        auto* spinner = new PvButton(PvButton::Variant::text, {}, {}, waiting_);
        spinner->setLoading(true);
        spinner->setColor(PvColors::onColor);
        spinner->setFocusPolicy(Qt::NoFocus);
        col->addWidget(spinner, 0, Qt::AlignHCenter);
        waitingText_ = whiteText({}, {PvTypography::inter(14), 1.4, PvTone::text}, waiting_);
        waitingText_->setObjectName(QStringLiteral("sessionWaitingText"));
        col->addWidget(waitingText_);
        // Cancelling while connecting also ends the session, so the host stops waiting.
        cancel_ = new PvGhostButton({}, [this] { endSession(); }, waiting_);
        cancel_->setObjectName(QStringLiteral("sessionCancel"));
        col->addWidget(cancel_, 0, Qt::AlignHCenter);
        col->addStretch(1);
    }
    body_->addWidget(waiting_);

    // Live: the remote view comes on the first connection; the overlays stand over it.
    live_ = new Stage();
    // The live stage's resizes reach eventFilter, which re-places the view and overlays. They are
    // positioned by hand, not by a layout.
    live_->installEventFilter(this);
    // Notices during the session stand over the picture, never over the chat or files beside it.
    liveSnacks_ = new PvSnackHost(live_, clock_);
    // The overlays stay hidden until rebuild decides what to show.
    warning_ = new PvBadge({}, PvBadgeTone::warn, live_);
    warning_->setObjectName(QStringLiteral("sessionWarning"));
    warning_->hide();
    recordingBadge_ = new PvBadge({}, PvBadgeTone::warn, live_);
    recordingBadge_->hide();
    stats_ = new StatsOverlay(live_);
    stats_->hide();
    body_->addWidget(live_);

    // Ended.
    ended_ = new Stage();
    {
        auto* col = new QVBoxLayout(ended_);
        col->setSpacing(12);
        col->addStretch(1);
        endIcon_ = new PvIcon(PvIcons::checkCircleOutline, 36, ended_);
        endIcon_->setColor(PvColors::onColor);
        col->addWidget(endIcon_, 0, Qt::AlignHCenter);
        endText_ = whiteText({}, {PvTypography::inter(14), 1.4, PvTone::text}, ended_);
        endText_->setObjectName(QStringLiteral("sessionEndText"));
        endText_->setWordWrap(true);
        col->addWidget(endText_);
        endDuration_ = whiteText({}, {PvTypography::inter(12), 1.4, PvTone::text}, ended_);
        endDuration_->setColor(PvColors::withOpacity(PvColors::onColor, 0.7));
        col->addWidget(endDuration_);
        // The end stage's button only closes, since the session is already over.
        closeButton_ = new PvPrimaryButton({}, [this] { close(); }, ended_);
        closeButton_->setObjectName(QStringLiteral("sessionClose"));
        col->addSpacing(6);
        col->addWidget(closeButton_, 0, Qt::AlignHCenter);
        col->addStretch(1);
    }
    body_->addWidget(ended_);

    // rebuild runs again on a language change because it sets most of the screen's texts.
    onLanguageChange(this, [this] {
        cancel_->setLabel(tr2(this, "Annuler", "Cancel"));
        closeButton_->setLabel(tr2(this, "Fermer", "Close"));
        rebuild();
    });
    // The controller's settings, login and trusted devices also shape the tools, so their changes
    // rebuild too.
    connect(&c_, &AppController::changed, this, &SessionScreen::rebuild);
    if (engine_) {
        connect(engine_, &SessionEngine::changed, this, &SessionScreen::rebuild);
        connect(engine_, &SessionEngine::sessionEvent, this, &SessionScreen::onEvent);
        connect(engine_, &SessionEngine::screenshotReceived, this, &SessionScreen::onScreenshot);
    }
    rebuild();
}

SessionScreen::~SessionScreen() = default;

// Only a docked files panel is found; one shown inside a dialog is not.
FilesPanel* SessionScreen::filesPanel() const { return qobject_cast<FilesPanel*>(sideContent_.data()); }

ChatPanel* SessionScreen::chatPanel() const
{
    // The chat is looked for docked first, then inside the floating tools.
    if (auto* chat = qobject_cast<ChatPanel*>(sideContent_.data())) return chat;
    return floating_ ? qobject_cast<ChatPanel*>(floating_->chatPanel()) : nullptr;
}

// The side panel is 280 px wide on a narrow screen and 320 px otherwise.
int SessionScreen::panelWidth() const { return isNarrow() ? 280 : 320; }

// The live stage has no body text, so it gives an empty string.
QString SessionScreen::bodyText() const
{
    if (body_->currentWidget() == waiting_) return waitingText_->text();
    if (body_->currentWidget() == ended_) return endText_->text();
    return {};
}

QString SessionScreen::durationText() const { return endDuration_->isHidden() ? QString() : endDuration_->text(); }

QString SessionScreen::warningText() const { return warning_->isHidden() ? QString() : warning_->label(); }

// The side panel's area is painted here, not by side_: a surface fill, plus a 1 px border line in
// the strip its left margin of 1 leaves free.
void SessionScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const PvSemantic c = pv(this);
    p.fillRect(rect(), c.background);
    if (side_->isVisible()) {
        p.fillRect(side_->geometry(), c.surface);
        p.fillRect(QRect(side_->x(), side_->y(), 1, side_->height()), c.border);
    }
}

void SessionScreen::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The panel width and the end button's label depend on the width, so both follow each resize.
    side_->setFixedWidth(panelWidth());
    toolbar_->setEndLabel(isNarrow() ? tr2(this, "Terminer", "End") : tr2(this, "Terminer la session", "End session"));
    placeOverlays();
}

bool SessionScreen::eventFilter(QObject* watched, QEvent* e)
{
    // The event still goes on to the base filter after the overlays are placed.
    if (watched == live_ && e->type() == QEvent::Resize) placeOverlays();
    return QWidget::eventFilter(watched, e);
}

void SessionScreen::ensureLiveView()
{
    // The view is made once and never without an engine.
    if (view_ || !engine_) return;
    view_ = new RemoteView(engine_, clock_, live_);
    // The drop check runs at each drag. It follows the engine's files channel and the session's
    // files right as they change.
    view_->setDropHandler(
        [this] { return engine_ && engine_->files() && engine_->state().hasRight(SessionRight::files); },
        [this](const QStringList& paths) { dropFiles(paths); });
    // On a touchscreen fingers drive the host through gestures (taps, drags, scroll, pinch zoom);
    // elsewhere a touch acts as the primary mouse button. The pointer mode is chosen once.
    if (hasTouchScreen()) {
        // The gestures get the view's input and geometry. The redraw callback holds a QPointer, so
        // a late call after the view is gone does nothing.
        auto gestures = std::make_unique<TouchGestures>(view_->input(), view_->geometry(), clock_,
                                                        [v = QPointer<RemoteView>(view_)] {
                                                            if (v) v->viewChanged();
                                                        });
        // The pointer mode comes from the settings and the window size at creation only.
        gestures->setMode(defaultPointerMode(c_.settings().touchPointerMode, window()->size()));
        view_->setTouchHandler(std::move(gestures));
        view_->setTouchMode(true);
    }
    // Lowered so the warning, stats, badge and floating tools, all children of the live stage,
    // stay above the picture.
    view_->lower();
    view_->show();
    placeOverlays();
    // The focus is taken a turn later, once rebuild has switched the stack to the live stage. The
    // QPointer covers a view deleted in between.
    QTimer::singleShot(0, view_, [v = QPointer<RemoteView>(view_)] {
        if (v) v->setFocus(Qt::OtherFocusReason);
    });
}

void SessionScreen::placeOverlays()
{
    // The view and floating tools fill the stage. Example: a stage 800 wide and a warning 200 wide
    // put the warning at x 300, 12 px down. The badge sits at (10, 10) and the stats 10 px from
    // the top right.
    const QRect r = live_->rect();
    if (view_) view_->setGeometry(r);
    if (floating_) floating_->setGeometry(r);
    warning_->adjustSize();
    warning_->move((r.width() - warning_->width()) / 2, 12);
    recordingBadge_->adjustSize();
    recordingBadge_->move(10, 10);
    stats_->adjustSize();
    stats_->move(r.width() - stats_->width() - 10, 10);
}

void SessionScreen::rebuild()
{
    // Nothing is rebuilt once closing has begun or the engine has gone, even though queued signals
    // may still arrive.
    if (!engine_ || closing_) return;
    const SessionState& s = engine_->state();
    const SessionPhase phase = s.phase;
    const AppSettings& settings = c_.settings();

    // Status pill.
    QString status = tr2(this, "Connexion", "Connecting");
    // Connected status reads, for example, "Via relay, 42 ms"; any other phase reads "Connecting".
    if (phase == SessionPhase::connected) {
        status = (s.stats.transport == Transport::relay ? tr2(this, "Via relais, ", "Via relay, ")
                                                        : tr2(this, "Connecté en direct, ", "Direct connection, ")) +
                 QString::number(s.stats.rttMs) + QStringLiteral(" ms");
    }
    toolbar_->setStatus(phase == SessionPhase::connected, status);
    toolbar_->setEndLabel(isNarrow() ? tr2(this, "Terminer", "End") : tr2(this, "Terminer la session", "End session"));
    toolbar_->setPeerLabel(session_texts::peerLabel(s.remote));

    // An open chat reads what arrives.
    const bool chatShown = panel_ == Panel::chat || (settings.floatingSessionTools && floatingChatOpen_);
    // With floating tools the chat counts as open by floatingChatOpen_, and when docked by the
    // side panel.
    if (chatShown && s.unreadChat > 0) {
        // markChatRead goes out a turn later rather than from inside rebuild, which often runs
        // from the engine's own changed signal. The engine is held by QPointer.
        QTimer::singleShot(0, this, [e = engine_] {
            if (e) e->markChatRead();
        });
    }

    SessionToolState tools = SessionToolState::from(s);
    tools.filesOpen = panel_ == Panel::files;
    tools.chatOpen = settings.floatingSessionTools ? floatingChatOpen_ : panel_ == Panel::chat;
    tools.recording = recording_;
    // Linking is offered only when logged in and the host is not yet a trusted device.
    tools.canLink = c_.isLoggedIn() && !c_.trustedDevices().contains(s.remote.pvId);
    rebuildTools(tools);

    // An ended or failed session gets the end stage with no tools: the toolbar is cleared, the
    // floating tools are hidden and the side panel is closed.
    if (isFinal(phase)) {
        toolbar_->setTools({});
        endIcon_->setIcon(phase == SessionPhase::failed ? PvIcons::errorOutline : PvIcons::checkCircleOutline);
        // The end reason is shown when set, else the error code. The retry delay is part of the
        // message.
        const std::string reason = !s.endReason.empty() ? s.endReason : s.errorCode;
        endText_->setText(session_texts::endMessage(L10n::of(this), reason, s.retryAfter));
        // The duration appears only if the session was ever connected, in whole seconds of the
        // engine's elapsed time.
        endDuration_->setVisible(s.connectedAt.has_value());
        if (s.connectedAt) {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(engine_->elapsed()).count();
            endDuration_->setText(session_texts::durationLine(L10n::of(this), s.remote, seconds));
        }
        body_->setCurrentWidget(ended_);
        if (floating_) floating_->hide();
        setSidePanel(Panel::none);
        return;
    }
    // Any phase neither final nor live shows the waiting stage, with its own text while the host
    // has yet to accept.
    if (!isLive(phase)) {
        waitingText_->setText(phase == SessionPhase::waitingAcceptance
                                  ? tr2(this, "En attente d'acceptation sur l'appareil distant",
                                        "Waiting for acceptance on the remote device")
                                  : tr2(this, "Connexion", "Connecting"));
        body_->setCurrentWidget(waiting_);
        return;
    }

    ensureLiveView();
    body_->setCurrentWidget(live_);
    // Reconnecting takes priority over the control warning; one warning shows at most.
    if (phase == SessionPhase::reconnecting) {
        warning_->setLabel(tr2(this, "Hors ligne, nouvelle tentative", "Offline, retrying"));
        warning_->show();
    } else if (s.controlUnavailable()) {
        warning_->setLabel(tr2(this,
                               "Contrôle indisponible : le canal de commande n'est pas établi. Terminez la session et "
                               "reconnectez-vous.",
                               "Control unavailable: the command channel is not established. End the session and "
                               "connect again."));
        warning_->show();
    } else {
        warning_->hide();
    }
    // Stats are handed over only while they are shown.
    stats_->setVisible(settings.showSessionStats);
    if (settings.showSessionStats) stats_->setStats(s.stats, engine_->elapsed());
    recordingBadge_->setLabel(tr2(this, "Enregistrement", "Recording"));
    recordingBadge_->setVisible(recording_);
    placeOverlays();
    // Raised in this order on each rebuild, so the floating tools end on top, over the badge,
    // stats and warning.
    warning_->raise();
    stats_->raise();
    recordingBadge_->raise();
    if (floating_) floating_->raise();

    // On the first connected phase only: the fingerprint dialog and, if control was refused, a
    // view-only notice. Both run a turn later, outside the engine's signal.
    if (phase == SessionPhase::connected && !connectedOnce_) {
        connectedOnce_ = true;
        QTimer::singleShot(0, this, [this] {
            showFingerprint();
            if (engine_ && engine_->state().controlRefused)
                snack(tr2(this, "Observation seule : cet appareil est déjà contrôlé par un autre.",
                          "View only: this device is already controlled by someone else."));
        });
    }
}

void SessionScreen::rebuildTools(const SessionToolState& state)
{
    // Every action captures this. The asynchronous ones check for themselves, after waiting,
    // whether the screen is still there.
    SessionToolActions a;
    QPointer<SessionScreen> self(this);
    a.view = [this] {
        if (engine_) engine_->setViewOnly(!engine_->state().viewOnly);
    };
    a.screen = [this] { chooseScreen(); };
    a.quality = [this] { chooseQuality(); };
    a.files = [this] {
        if (c_.settings().floatingSessionTools)
            openFilesDialog();
        else
            togglePanel(Panel::files);
    };
    a.chat = [this] {
        if (c_.settings().floatingSessionTools)
            setFloatingChat(!floatingChatOpen_);
        else
            togglePanel(Panel::chat);
    };
    a.microphone = [this] { toggleMicrophone(); };
    a.camera = [this] { toggleCamera(); };
    a.ctrlAltDel = [this] {
        if (engine_) engine_->keyCombo("ctrl_alt_del");
    };
    a.record = [this] { toggleRecording(); };
    a.privacy = [this] {
        if (engine_) engine_->setPrivacy(!engine_->state().privacy);
    };
    a.actions = [this] { chooseAction(); };
    a.link = [this] { linkToAccount(); };
    a.screenshot = [this] {
        if (engine_) engine_->requestScreenshot();
    };
    a.lock = [this] {
        if (engine_) engine_->keyCombo("lock");
    };
    a.end = [this] { endSession(); };

    const L10n& l = L10n::of(this);
    const SessionPhase phase = engine_->phase();
    // In docked mode, floating tools left from an earlier setting are deleted later and the
    // toolbar takes the tools.
    if (!c_.settings().floatingSessionTools) {
        if (floating_) {
            floating_->deleteLater();
            floating_ = nullptr;
        }
        toolbar_->setTools(toolbarTools(l, state, a));
        return;
    }
    toolbar_->setTools({});
    // Floating tools exist only in a live phase; before that the toolbar stays empty.
    if (!isLive(phase)) return;
    if (!floating_) {
        floating_ = new FloatingSessionTools(clock_, live_);
        // A new floating tools widget starts at the dock position the previous one reported, which
        // dock_ keeps.
        floating_->setDock(dock_);
        floating_->setOnDockChanged([this](const DockPosition& d) { dock_ = d; });
        floating_->setGeometry(live_->rect());
        floating_->show();
        // A chat left open before the tools were rebuilt is reopened in the new tools.
        if (floatingChatOpen_) floating_->setChatPanel(new ChatPanel(engine_));
    }
    floating_->setActions(pv::floatingTools(l, state, a));
    floating_->setConnected(phase == SessionPhase::connected);
    floating_->setRoundTrip(engine_->state().stats.rttMs);
}

void SessionScreen::togglePanel(Panel panel)
{
    // Pressing the open panel's button closes it; another panel's button swaps to it.
    const Panel next = panel_ == panel ? Panel::none : panel;
    setSidePanel(next);
    if (next == Panel::chat && engine_) engine_->markChatRead();
    rebuild();
}

void SessionScreen::setSidePanel(Panel panel)
{
    // Nothing changes when the same panel is already built, or when none is asked for twice. A
    // panel whose content is gone is built again.
    if (panel == panel_ && (panel == Panel::none || sideContent_)) return;
    panel_ = panel;
    if (sideContent_) {
        // Out of the layout at once; deleted once the event loop is back.
        sideContent_->hide();
        side_->layout()->removeWidget(sideContent_);
        sideContent_->deleteLater();
    }
    sideContent_ = nullptr;
    // New panels are parented to side_ and added to its layout.
    if (panel == Panel::files)
        sideContent_ = new FilesPanel(engine_, clock_, c_.services().fileChooser, side_);
    else if (panel == Panel::chat)
        sideContent_ = new ChatPanel(engine_, side_);
    if (sideContent_) side_->layout()->addWidget(sideContent_);
    side_->setFixedWidth(panelWidth());
    side_->setVisible(panel != Panel::none);
    update();
}

void SessionScreen::setFloatingChat(bool open)
{
    floatingChatOpen_ = open;
    if (open && engine_) engine_->markChatRead();
    // Each opening builds a fresh ChatPanel; closing passes nullptr to the tools.
    if (floating_) floating_->setChatPanel(open ? new ChatPanel(engine_) : nullptr);
    rebuild();
}

void SessionScreen::openFilesDialog()
{
    auto* card = new QWidget();
    card->setObjectName(QStringLiteral("filesDialog"));
    card->setMaximumSize(520, 560);
    // The card is 48 px smaller than the screen, up to 520 × 560. Example: a screen 500 wide gives
    // a card 452 wide.
    card->resize(std::min(520, width() - 48), std::min(560, height() - 48));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new FilesPanel(engine_, clock_, c_.services().fileChooser, card));
    auto* panel = new PvDialogPanel();
    panel->setBody(card);
    openPvDialog(this, panel);
}

void SessionScreen::dropFiles(const QStringList& paths)
{
    // Nothing happens without paths, an engine or its files channel.
    if (paths.isEmpty() || !engine_ || !engine_->files()) return;
    FilesPanel* files = filesPanel();
    // In docked mode the files panel opens first, so the upload shows in it.
    if (!c_.settings().floatingSessionTools && !files) {
        setSidePanel(Panel::files);
        rebuild();
        files = filesPanel();
    }
    if (files) {
        files->uploadToDownloads(paths);
        return;
    }
    // Floating tools: the dialog shows the transfer.
    auto* panel = new FilesPanel(engine_, clock_, c_.services().fileChooser);
    // The panel is sized like the files dialog.
    panel->setMinimumSize(std::min(520, width() - 48), std::min(560, height() - 48));
    auto* dialog = new PvDialogPanel();
    dialog->setBody(panel);
    openPvDialog(this, dialog);
    panel->uploadToDownloads(paths);
}

void SessionScreen::snack(const QString& text)
{
    // On the live stage the notice stands over the picture; otherwise it goes to the screen-wide
    // snack host.
    if (body_->currentWidget() == live_)
        liveSnacks_->show(text);
    else
        showPvSnack(this, text);
}

void SessionScreen::onEvent(const QString& event)
{
    // Unknown events are ignored. The recording events also set recording_ from the host's side.
    if (event == QLatin1String("clipboard")) {
        snack(tr2(this, "Presse-papiers synchronisé", "Clipboard synced"));
    } else if (event == QLatin1String("linked_host")) {
        snack(tr2(this, "Appareil lié à votre compte : vos appareils s'y connecteront sans mot de passe.",
                  "Device linked to your account: your devices will connect to it without a password."));
        rebuild();
    } else if (event == QLatin1String("link_refused")) {
        snack(tr2(this,
                  "L'appareil distant n'a pas accepté (il doit être non lié et avoir « Mes appareils sans mot de "
                  "passe » activé).",
                  "The remote device did not accept (it must be unlinked, with 'My devices without a password' "
                  "enabled)."));
    } else if (event == QLatin1String("transfer_done")) {
        snack(tr2(this, "Transferts", "Transfers") + QStringLiteral(": ") + tr2(this, "Terminé", "Done"));
    } else if (event == QLatin1String("recording_on") || event == QLatin1String("recording_off")) {
        recording_ = event == QLatin1String("recording_on");
        rebuild();
    }
}

QString SessionScreen::outputFolder(bool picture)
{
    // A standard folder counts only if it has a path and exists or can be created; otherwise the
    // result is empty.
    const auto usable = [](QStandardPaths::StandardLocation where) {
        const QString folder = QStandardPaths::writableLocation(where);
        return !folder.isEmpty() && QDir().mkpath(folder) ? folder : QString();
    };
    // Pictures is tried first only for screenshots, then Downloads, then Documents. The result is
    // empty when none is usable.
    if (picture)
        if (QString f = usable(QStandardPaths::PicturesLocation); !f.isEmpty()) return f;
    if (QString f = usable(QStandardPaths::DownloadLocation); !f.isEmpty()) return f;
    return usable(QStandardPaths::DocumentsLocation);
}

void SessionScreen::onScreenshot(const QByteArray& png)
{
    const QString folder = outputFolder(true);
    // The name uses milliseconds since the epoch, so screenshots a millisecond apart get different
    // files.
    const QString path =
        QDir(folder).filePath(QStringLiteral("peraview-%1.png").arg(QDateTime::currentMSecsSinceEpoch()));
    QFile file(path);
    // NewOnly: never overwrite a file that happens to carry the same name.
    if (folder.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(png) != png.size()) {
        // The snack names the missing folders, or the file's own error for a failed open or short
        // write.
        const QString error = folder.isEmpty() ? QStringLiteral("no Pictures, Downloads or Documents folder")
                                               : file.errorString();
        snack(tr2(this, "Erreur de session : ", "Session error: ") + error);
        return;
    }
    snack(tr2(this, "Capture d'écran", "Screenshot") + QStringLiteral(": ") + path);
}

void SessionScreen::showFingerprint()
{
    // The fingerprint dialog opens at most once per screen.
    if (!engine_ || fingerprintShown_) return;
    fingerprintShown_ = true;
    auto* panel = new PvDialogPanel();
    panel->setObjectName(QStringLiteral("fingerprintDialog"));
    panel->setTitle(tr2(this, "Empreinte de sécurité", "Security fingerprint"));
    auto* body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto* hint = new PvText(tr2(this, "Vérifiez que cette empreinte est identique sur l'appareil distant.",
                                "Check that this fingerprint is identical on the remote device."),
                            PvTypography::bodyMedium(), body);
    hint->setWordWrap(true);
    col->addWidget(hint);
    // The fingerprint is selectable so it can be copied or compared character by character.
    auto* value = new QLabel(QString::fromStdString(engine_->state().fingerprint), body);
    value->setObjectName(QStringLiteral("fingerprintValue"));
    QFont font = PvTypography::inter(20, 600);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    value->setFont(font);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setAlignment(Qt::AlignCenter);
    col->addWidget(value);
    auto* lockRow = new QHBoxLayout();
    auto* lock = new PvIcon(PvIcons::lock, 16, body);
    lock->setColor(PvColors::success);
    lockRow->addStretch(1);
    lockRow->addWidget(lock);
    auto* e2e = new PvText(tr2(this, "Chiffré de bout en bout", "End-to-end encrypted"), PvTypography::labelLarge(), body);
    e2e->setColor(PvColors::success);
    lockRow->addWidget(e2e);
    lockRow->addStretch(1);
    col->addLayout(lockRow);
    panel->setBody(body);
    auto* ok = new PvPrimaryButton(QStringLiteral("OK"), {}, panel);
    ok->setObjectName(QStringLiteral("fingerprintOk"));
    ok->setOnPressed([ok] { closePvRoute(ok); });
    panel->addAction(ok);
    openPvDialog(this, panel);
}

QCoro::Task<> SessionScreen::chooseScreen()
{
    // self guards every use of the screen after the sheet's wait.
    QPointer<SessionScreen> self(this);
    if (!engine_) co_return;
    std::vector<Choice> choices;
    const auto& screens = engine_->state().screens;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        // Labels count from 1, for example "2. name (1920 x 1080)", and a width below 1 leaves the
        // size out. The value is the zero-based index passed to selectScreen.
        QString label = QString::number(i + 1) + QStringLiteral(". ") + QString::fromStdString(screens[i].name);
        if (screens[i].width >= 1)
            label += QStringLiteral(" (%1 x %2)").arg(screens[i].width).arg(screens[i].height);
        choices.push_back({label, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(i))});
    }
    auto asking = choose(this, tr2(this, "Écran", "Screen"), std::move(choices));
    const QVariant chosen = co_await std::move(asking);
    if (self && engine_ && chosen.isValid()) engine_->selectScreen(chosen.toLongLong());
}

QCoro::Task<> SessionScreen::chooseQuality()
{
    QPointer<SessionScreen> self(this);
    std::vector<Choice> choices;
    // Each mode is stored as its int and cast back when chosen.
    for (QualityMode m : {QualityMode::fluid, QualityMode::balanced, QualityMode::quality})
        choices.push_back({session_texts::qualityLabel(L10n::of(this), m), static_cast<int>(m)});
    auto asking = choose(this, tr2(this, "Qualité", "Quality"), std::move(choices));
    const QVariant chosen = co_await std::move(asking);
    if (self && engine_ && chosen.isValid()) engine_->setQuality(static_cast<QualityMode>(chosen.toInt()));
}

QCoro::Task<> SessionScreen::chooseAction()
{
    QPointer<SessionScreen> self(this);
    const std::vector<Choice> choices{
        {tr2(this, "Verrouiller", "Lock"), QStringLiteral("lock")},
        {tr2(this, "Gestionnaire de tâches", "Task manager"), QStringLiteral("task_manager")},
        {tr2(this, "Redémarrer", "Restart"), QStringLiteral("reboot")},
        {tr2(this, "Redémarrer en mode sans échec", "Restart in safe mode"), QStringLiteral("reboot_safe")},
        {tr2(this, "Éteindre", "Shut down"), QStringLiteral("shutdown")},
    };
    // The chosen string goes to keyCombo unchanged.
    auto asking = choose(this, QStringLiteral("Actions"), choices);
    const QVariant chosen = co_await std::move(asking);
    if (self && engine_ && chosen.isValid()) engine_->keyCombo(chosen.toString().toStdString());
}

QCoro::Task<> SessionScreen::toggleMicrophone()
{
    QPointer<SessionScreen> self(this);
    if (!engine_) co_return;
    // Any error gives one shared message. Otherwise the engine's state after the wait decides
    // which message shows.
    auto toggling = engine_->toggleMicrophone();
    const std::optional<std::string> error = co_await std::move(toggling);
    if (!self || !engine_) co_return;
    if (error)
        snack(tr2(this, "Micro ou caméra indisponible", "Microphone or camera unavailable"));
    else
        snack(engine_->state().microphoneOn ? tr2(this, "Micro activé", "Microphone on")
                                            : tr2(this, "Micro coupé", "Microphone off"));
}

QCoro::Task<> SessionScreen::toggleCamera()
{
    QPointer<SessionScreen> self(this);
    if (!engine_) co_return;
    auto toggling = engine_->toggleCamera();
    const std::optional<std::string> error = co_await std::move(toggling);
    if (!self || !engine_) co_return;
    if (error)
        snack(tr2(this, "Micro ou caméra indisponible", "Microphone or camera unavailable"));
    else
        snack(engine_->state().cameraOn ? tr2(this, "Caméra partagée avec l'hôte", "Camera shared with the host")
                                        : tr2(this, "Caméra arrêtée", "Camera stopped"));
}

QCoro::Task<> SessionScreen::toggleRecording()
{
    QPointer<SessionScreen> self(this);
    if (!engine_) co_return;
    // A fresh file path is built on each toggle and passed to the engine, whether recording starts
    // or stops.
    const QString path =
        QDir(outputFolder(false)).filePath(QStringLiteral("peraview-%1.mp4").arg(QDateTime::currentMSecsSinceEpoch()));
    auto toggling = engine_->toggleRecording(path.toStdString());
    const std::optional<std::string> error = co_await std::move(toggling);
    if (!self) co_return;
    if (error) {
        snack(tr2(this, "Erreur de session : ", "Session error: ") + QString::fromStdString(*error));
        co_return;
    }
    // On success the local flag flips and rebuild updates the badge and tools.
    recording_ = !recording_;
    rebuild();
}

QCoro::Task<> SessionScreen::linkToAccount()
{
    QPointer<SessionScreen> self(this);
    if (!engine_) co_return;
    // A failure in linking shows the exception's text as the snack.
    try {
        auto linking = c_.linkHostToAccount(engine_);
        const bool linked = co_await std::move(linking);
        if (!self) co_return;
        snack(linked ? tr2(this, "Appareil lié à votre compte : vos appareils s'y connecteront sans mot de passe.",
                           "Device linked to your account: your devices will connect to it without a password.")
                     : tr2(this,
                           "L'appareil distant n'a pas accepté (il doit être non lié et avoir « Mes appareils sans "
                           "mot de passe » activé).",
                           "The remote device did not accept (it must be unlinked, with 'My devices without a "
                           "password' enabled)."));
    } catch (const std::exception& e) {
        if (!self) co_return;
        snack(QString::fromUtf8(e.what()));
    }
    if (self) rebuild();
}

QCoro::Task<> SessionScreen::endSession()
{
    QPointer<SessionScreen> self(this);
    QPointer<SessionEngine> engine = engine_;
    // Only a session not yet over is ended. Failures are swallowed, so the screen still closes.
    if (engine && !isFinal(engine->phase())) {
        try {
            auto ending = engine->end("ended_by_client");
            co_await std::move(ending);
        } catch (const std::exception&) {
            // The end view follows the engine's own state; an end that failed still closes.
        }
    }
    if (!self) co_return;
    close();
}

void SessionScreen::requestClose()
{
    // Live or still being set up: the session ends first, so the host hears "bye" and never waits on
    // a controller that left. Once over, it is only forgotten.
    if (engine_ && !isFinal(engine_->phase())) {
        // endSession closes the screen itself once the end completes.
        endSession();
        return;
    }
    close();
}

void SessionScreen::close()
{
    // closing_ makes a second close do nothing and stops rebuild.
    if (closing_) return;
    closing_ = true;
    if (engine_) {
        SessionEngine* e = engine_;
        // engine_ is cleared at once, so this screen's pending callbacks see no engine.
        engine_ = nullptr;
        // Not from inside the engine's own signal: the engine goes on after emitting.
        QTimer::singleShot(0, &c_, [c = QPointer<AppController>(&c_), e = QPointer<SessionEngine>(e)] {
            if (c && e) c->removeSession(e);
        });
    }
    // closeRequested goes out at once, before the deferred removal runs.
    emit closeRequested();
}

}  // namespace pv
