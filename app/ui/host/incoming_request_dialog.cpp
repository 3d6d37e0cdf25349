/*
 * Builds the host-side dialog for one incoming connection request and lets the user accept it with
 * chosen rights or refuse it. The constructor lays out the requester, a warning, then either
 * rights checkboxes or an observer-only notice, the two buttons and a countdown. Every text is
 * filled in a language-change callback. A one-second ticker and the controller's changed signal
 * keep the countdown current, and tick closes the dialog once the request has left the
 * controller's pending list or its time is up. accept, refuse and Escape all check the closed_
 * flag first, so only the first of them answers. showIncomingRequestDialog opens the dialog as a
 * route and waits for that route to finish.
 */
#include "app/ui/host/incoming_request_dialog.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "app/engine/clock.h"
#include "app/engine/debug_log.h"
#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_icons.h"
#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_accept_button.h"
#include "app/ui/widgets/pv_avatar.h"
#include "app/ui/widgets/pv_badge.h"
#include "app/ui/widgets/pv_dialog_panel.h"
#include "app/ui/widgets/pv_dialogs.h"
#include "app/ui/widgets/pv_ghost_button.h"
#include "app/ui/widgets/pv_icon.h"
#include "app/ui/widgets/pv_modal_route.h"
#include "app/ui/widgets/pv_platform_icon.h"
#include "app/ui/widgets/pv_text.h"
#include "app/ui/widgets/pv_warning_box.h"

#include <algorithm>

namespace pv {

// Builds the list from the flags in a fixed order. For example, control and clipboard set with the
// rest false gives {control, clipboard}. With no flag set the vector is empty.
std::vector<SessionRight> GrantChoice::rights() const
{
    std::vector<SessionRight> out;
    if (control) out.push_back(SessionRight::control);
    if (files) out.push_back(SessionRight::files);
    if (clipboard) out.push_back(SessionRight::clipboard);
    if (audio) out.push_back(SessionRight::audio);
    if (record) out.push_back(SessionRight::record);
    return out;
}

namespace {

// True when the requester listed this right in its message; a linear search, so a right listed
// twice changes nothing.
bool asks(const IncomingRequest& r, SessionRight right)
{
    return std::find(r.message.rights.begin(), r.message.rights.end(), right) != r.message.rights.end();
}

// Adds one checkbox with its object name and starting state. Its text stays empty until the
// language callback sets it, which is why the caller keeps the returned pointer.
QCheckBox* checkRow(QWidget* parent, QVBoxLayout* column, const QString& objectName, bool checked)
{
    auto* box = new QCheckBox(parent);
    box->setObjectName(objectName);
    box->setChecked(checked);
    box->setFont(PvTypography::inter(14));
    box->setCursor(Qt::PointingHandCursor);
    column->addWidget(box);
    return box;
}

}  // namespace

// observerOnly_ is fixed here from whether a controller is already connected. A controller
// arriving or leaving later does not rebuild the layout.
IncomingRequestDialog::IncomingRequestDialog(AppController& controller, Clock& clock, IncomingRequest request,
                                             QWidget* parent)
    : QWidget(parent), c_(controller), request_(std::move(request)), observerOnly_(controller.hasController())
{
    setObjectName(QStringLiteral("incomingRequestDialog"));
    setFocusPolicy(Qt::StrongFocus);
    setFixedWidth(360 + 48);
    auto* panel = new PvDialogPanel(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(panel);

    const RemotePeer& peer = request_.message.from;
    const QString formattedId = QString::fromStdString(PvIds::format(peer.pvId));
    // Without a peer name the formatted ID is shown; the observer sentence below uses the same
    // fallback.
    const QString shownName = peer.name.empty() ? formattedId : QString::fromStdString(peer.name);

    auto* body = new QWidget(panel);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* lead = new PvText({}, PvTypography::bodyMedium(), body);
    lead->setWordWrap(true);
    column->addWidget(lead);

    auto* who = new QHBoxLayout();
    who->setSpacing(12);
    // Shows "?" when the peer sent no initials.
    who->addWidget(new PvAvatar(peer.initials.empty() ? QStringLiteral("?") : QString::fromStdString(peer.initials), 44, body));
    auto* whoTexts = new QVBoxLayout();
    whoTexts->setSpacing(2);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(6);
    auto* name = new PvText(shownName, PvTypography::titleMedium(), body);
    name->setObjectName(QStringLiteral("requesterName"));
    name->setElide(true);
    nameRow->addWidget(name, 1);
    if (!peer.platform.empty()) nameRow->addWidget(new PvPlatformIcon(QString::fromStdString(peer.platform), body));
    whoTexts->addLayout(nameRow);
    auto* idLine = new PvText({}, PvTypography::bodySmall(), body);
    idLine->setWordWrap(true);
    whoTexts->addWidget(idLine);
    who->addLayout(whoTexts, 1);
    // The tone is chosen once from knownContact; its label is set later in the language callback.
    auto* badge = new PvBadge({}, request_.knownContact ? PvBadgeTone::ok : PvBadgeTone::warn, body);
    who->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(who);

    auto* warning = new PvWarningBox({}, body);
    column->addWidget(warning);

    PvText* observerText = nullptr;
    // In observer mode no checkbox is built, so all five pointers stay null and choice() falls
    // back to the request's own rights.
    if (observerOnly_) {
        auto* row = new QHBoxLayout();
        row->addWidget(new PvIcon(PvIcons::visibility, 18, body), 0, Qt::AlignTop);
        observerText = new PvText({}, PvTypography::bodyMedium(), body);
        observerText->setWordWrap(true);
        row->addWidget(observerText, 1);
        column->addLayout(row);
    } else {
        // Control and files start ticked only if they were requested. Audio appears only when
        // requested and starts ticked. Record appears only when requested and starts unticked, so
        // the user must opt in.
        control_ = checkRow(body, column, QStringLiteral("grantControl"), asks(request_, SessionRight::control));
        files_ = checkRow(body, column, QStringLiteral("grantFiles"), asks(request_, SessionRight::files));
        // The host sees every right it grants, clipboard and sound included.
        clipboard_ = checkRow(body, column, QStringLiteral("grantClipboard"), true);
        if (asks(request_, SessionRight::audio))
            audio_ = checkRow(body, column, QStringLiteral("grantAudio"), true);
        if (asks(request_, SessionRight::record))
            record_ = checkRow(body, column, QStringLiteral("grantRecord"), false);
    }

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    // Both buttons reach accept or refuse through lambdas capturing this; each of those returns at
    // once once closed_ is set.
    auto* refuseButton = new PvGhostButton({}, [this] { refuse(); }, body);
    refuseButton->setObjectName(QStringLiteral("refuseRequest"));
    refuseButton->setExpand(true);
    auto* acceptButton = new PvAcceptButton({}, [this] { accept(); }, body);
    acceptButton->setObjectName(QStringLiteral("acceptRequest"));
    acceptButton->setExpand(true);
    buttons->addWidget(refuseButton, 1);
    buttons->addWidget(acceptButton, 1);
    column->addLayout(buttons);
    countdown_ = new PvText({}, PvTypography::bodySmall(), body);
    countdown_->setAlignment(Qt::AlignCenter);
    column->addWidget(countdown_);
    panel->setBody(body);

    // Texts are set here rather than at construction so a language switch rewrites all of them.
    // The null checks skip the checkboxes that were not built for this request.
    onLanguageChange(this, [=, this] {
        panel->setTitle(tr2(this, "Demande de connexion", "Connection request"));
        lead->setText(tr2(this, "Quelqu'un souhaite contrôler cet appareil.", "Someone wants to control this device."));
        QString line = QStringLiteral("ID ") + formattedId;
        // For a known contact this gives "ID " plus the formatted ID, followed by ", in your
        // address book".
        if (request_.knownContact) line += QStringLiteral(", ") + tr2(this, "dans votre carnet d'adresses", "in your address book");
        idLine->setText(line);
        badge->setLabel(request_.knownContact ? tr2(this, "Connue", "Known") : tr2(this, "Inconnue", "Unknown"));
        warning->setText(tr2(this,
                             "Ne donnez jamais l'accès à une personne qui prétend appeler de votre banque, d'un service "
                             "technique ou d'une administration. Peraview ne vous contactera jamais.",
                             "Never give access to someone claiming to call from your bank, a technical service or an "
                             "administration. Peraview will never contact you."));
        if (observerText)
            observerText->setText(tr2(this, "Cet appareil est déjà contrôlé. ", "This device is already being controlled. ") +
                                  shownName +
                                  tr2(this, " pourra seulement observer l'écran.", " will only be able to watch the screen."));
        if (control_) control_->setText(tr2(this, "Autoriser le contrôle du clavier et de l'écran", "Allow keyboard and screen control"));
        if (files_) files_->setText(tr2(this, "Autoriser le transfert de fichiers", "Allow file transfer"));
        if (clipboard_) clipboard_->setText(tr2(this, "Partager le presse-papiers", "Share the clipboard"));
        if (audio_) audio_->setText(tr2(this, "Transmettre le son de cet appareil", "Send this device's sound"));
        if (record_) record_->setText(tr2(this, "Autoriser l'enregistrement de la session", "Allow session recording"));
        refuseButton->setLabel(tr2(this, "Refuser", "Refuse"));
        acceptButton->setLabel(tr2(this, "Accepter", "Accept"));
        countdown_->setText(countdownText());
    });

    // The ticker is held in ticker_, so resetting it in close or refuse stops further ticks.
    ticker_ = clock.periodic(std::chrono::seconds(1), this, [this] { tick(); });
    // A controller change only refreshes the countdown between ticks. Closing is left to tick.
    connect(&c_, &AppController::changed, this, [this] {
        if (!closed_) countdown_->setText(countdownText());
    });
}

IncomingRequestDialog::~IncomingRequestDialog() = default;

// The seconds come from the controller; for example, 27 left gives "The request expires in 27 s".
QString IncomingRequestDialog::countdownText() const
{
    return tr2(this, "La demande expire dans ", "The request expires in ") +
           QString::number(c_.secondsLeft(request_)) + QStringLiteral(" s");
}

GrantChoice IncomingRequestDialog::choice() const
{
    GrantChoice g;
    // With another controller the controller reduces the rights itself; the request's own choices go.
    g.control = control_ ? control_->isChecked() : asks(request_, SessionRight::control);
    g.files = files_ ? files_->isChecked() : asks(request_, SessionRight::files);
    g.clipboard = clipboard_ ? clipboard_->isChecked() : true;
    g.audio = audio_ ? audio_->isChecked() : asks(request_, SessionRight::audio);
    // Record is granted only through a ticked checkbox, never from the request alone. For example,
    // an observer-only request asking control and record yields control true, clipboard true and
    // record false.
    g.record = record_ && record_->isChecked();
    return g;
}

// Matches the pending entry by its req field, not by the whole request. It closes when no entry
// matches or when secondsLeft is 0 or less.
void IncomingRequestDialog::tick()
{
    if (closed_) return;
    const auto& pending = c_.incoming();
    const bool stillPending = std::any_of(pending.begin(), pending.end(), [this](const IncomingRequest& r) {
        return r.message.req == request_.message.req;
    });
    if (stillPending && c_.secondsLeft(request_) > 0)
        countdown_->setText(countdownText());
    else
        close();
}

// Marks the dialog closed and drops the ticker before closing the route. It sends no answer: when
// tick calls it, the request is already gone or expired.
void IncomingRequestDialog::close()
{
    if (closed_) return;
    closed_ = true;
    ticker_.reset();
    closePvRoute(this);
}

// The rights and a copy of the message are taken before close(). This lets the coroutine below
// work only on its parameters, with no dialog member involved.
void IncomingRequestDialog::accept()
{
    if (closed_) return;
    const std::vector<SessionRight> rights = choice().rights();
    const IncomingMessage message = request_.message;
    QPointer<AppController> c(&c_);
    close();
    // An immediately invoked coroutine with no captures. Its task is not awaited, so a failed
    // acceptIncoming is caught and logged here instead of propagating. The QPointer skips the call
    // when the controller is already gone.
    [](QPointer<AppController> c, IncomingMessage message, std::vector<SessionRight> rights) -> QCoro::Task<> {
        if (!c) co_return;
        try {
            co_await c->acceptIncoming(std::move(message), std::move(rights));
        } catch (const std::exception& e) {
            debugLog(std::string("accept failed: ") + e.what());
        }
    }(c, message, rights);
}

// closed_ and the ticker are settled before refuseIncoming runs. The self guard covers the dialog
// being destroyed during that call; the route is closed only if the dialog survives.
void IncomingRequestDialog::refuse()
{
    if (closed_) return;
    closed_ = true;
    ticker_.reset();
    QPointer<IncomingRequestDialog> self(this);
    c_.refuseIncoming(request_);
    if (self) closePvRoute(this);
}

// Escape refuses rather than just closing, so the requester gets an answer. Other keys go to
// QWidget.
void IncomingRequestDialog::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Escape) {
        refuse();
        return;
    }
    QWidget::keyPressEvent(e);
}

// The dialog is created without a parent. If openPvDialog returns null it is deleted and false is
// returned. Otherwise it takes focus so Escape reaches keyPressEvent, and the task waits for the
// route's finished signal.
QCoro::Task<bool> showIncomingRequestDialog(QWidget* context, AppController& controller, Clock& clock,
                                            IncomingRequest request)
{
    auto* dialog = new IncomingRequestDialog(controller, clock, std::move(request));
    PvModalRoute* route = openPvDialog(context, dialog, false);
    if (!route) {
        delete dialog;
        co_return false;
    }
    QPointer<IncomingRequestDialog> guard(dialog);
    // Escape on a route that is not dismissible reaches the content: the dialog refuses.
    dialog->setFocus(Qt::OtherFocusReason);
    co_await qCoro(route, &PvModalRoute::finished);
    co_return true;
}

}  // namespace pv
