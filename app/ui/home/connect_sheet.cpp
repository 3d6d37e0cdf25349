/*
 * Starts outgoing sessions. showConnectSheet is a coroutine that settles, in order, on one
 * outcome: bring forward a session already running to the device, refuse this device's own ID,
 * connect without a password when the controller allows it, connect with a remembered password, or
 * build a sheet asking for the password. The quick paths and the sheet's Connect button all go
 * through goConnect. goConnect trims the password, asks the controller for an engine, and attaches
 * one-shot watchers that save or forget the password, or drop trust, depending on how the session
 * ends. Finally the coroutine awaits the task that showPvSheet returns for the sheet.
 */
#include "app/ui/home/connect_sheet.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/engine/debug_log.h"
#include "app/l10n/l10n_binding.h"
#include "app/services/ids/pv_ids.h"
#include "app/services/session/session_engine.h"
#include "app/state/app_controller.h"
#include "app/theme/pv_typography.h"
#include "app/ui/shell/app_shell.h"
#include "app/ui/widgets/pv_dialogs.h"
#include "app/ui/widgets/pv_primary_button.h"
#include "app/ui/widgets/pv_snack_host.h"
#include "app/ui/widgets/pv_switch.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {
namespace {

void openSessionFrom(QWidget* context, SessionEngine* engine)
{
    // Does nothing when no shell is found from the context widget.
    if (auto* shell = AppShell::of(context)) shell->openSession(engine);
}

// Follows a session until it connects, ends or fails, and runs `onDone` with the final phase once.
void watchOutcome(SessionEngine* engine, std::function<void(SessionEngine&)> onDone)
{
    // The flag and the connection handle live in shared_ptrs, so every copy of the lambda shares
    // them. The lambda needs the handle to disconnect itself; it is assigned once connect returns,
    // before any later emission reaches the lambda.
    auto fired = std::make_shared<bool>(false);
    auto conn = std::make_shared<QMetaObject::Connection>();
    *conn = QObject::connect(engine, &SessionEngine::changed, engine, [engine, fired, conn, onDone] {
        const SessionPhase p = engine->phase();
        // Returns early for any phase other than connected, ended or failed, and once onDone has
        // run. As a result, onDone runs at most once, with a final phase.
        if (*fired || (p != SessionPhase::connected && p != SessionPhase::ended && p != SessionPhase::failed)) return;
        *fired = true;
        QObject::disconnect(*conn);
        onDone(*engine);
    });
}

}  // namespace

SessionEngine* goConnect(QWidget* context, AppController& controller, const std::string& pvId,
                         const std::string& password, std::optional<std::vector<SessionRight>> rights, bool trusted,
                         bool remember)
{
    // Strips leading and trailing spaces, tabs, CR and LF; an all-whitespace string becomes empty.
    // For example, "  ab1 \n" gives b = 2 and last = 4, so substr(2, 3) = "ab1".
    auto trim = [](const std::string& s) {
        const auto b = s.find_first_not_of(" \t\r\n");
        if (b == std::string::npos) return std::string();
        return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
    };
    const std::string secret = trim(password);
    // A non-trusted attempt whose trimmed password is empty returns null without reaching the
    // controller. A trusted attempt goes on with an empty secret.
    if (!trusted && secret.empty()) return nullptr;
    // The mode is "trusted" or "session". A null result from the controller is passed straight
    // back to the caller.
    SessionEngine* engine = controller.connectTo(pvId, secret, trusted ? "trusted" : "session", std::move(rights));
    if (!engine) return nullptr;
    // The watchers check this guard, so they skip their work if the controller is gone by the time
    // the session ends.
    QPointer<AppController> c(&controller);
    // The watchers save under the normalized ID, while connectTo receives pvId as given.
    const std::string id = PvIds::normalize(pvId);
    if (!trusted && remember) {
        // The secret is saved only when the session connects. On ended or failed, the saved
        // password is cleared only when the end reason is "bad_password"; any other reason leaves
        // it in place.
        watchOutcome(engine, [c, id, secret](SessionEngine& e) {
            if (!c) return;
            if (e.phase() == SessionPhase::connected)
                c->saveRemotePassword(id, secret);
            else if (e.state().endReason == "bad_password")
                c->saveRemotePassword(id, std::nullopt);
        });
    }
    if (trusted) {
        // A trusted attempt refused with "bad_password" marks the device as no longer trusted, so
        // the next attempt asks for a password.
        watchOutcome(engine, [c, id](SessionEngine& e) {
            if (c && e.phase() != SessionPhase::connected && e.state().endReason == "bad_password")
                c->setTrustedDevice(id, false);
        });
    }
    // With a null context, no page is opened here. The sheet's Connect passes null and opens the
    // session itself after closing the sheet.
    if (context) openSessionFrom(context, engine);
    return engine;
}

QCoro::Task<> showConnectSheet(QWidget* context, AppController& controller, std::string pvId,
                               std::optional<Contact> contact, std::optional<std::string> initialPassword,
                               std::optional<std::vector<SessionRight>> rights, ConnectSheetEntry entry)
{
    // Guards the context across the co_await below, where the widget may be destroyed.
    QPointer<QWidget> ctx(context);
    const std::string id = PvIds::normalize(pvId);
    // A session already running to the normalized ID is brought forward instead of starting a
    // second one.
    if (SessionEngine* running = controller.sessionTo(id)) {
        openSessionFrom(context, running);
        co_return;
    }
    if (id == controller.myId()) {
        showPvSnack(context, tr2(context, "Cet ID est celui de cet appareil.", "This ID belongs to this device."));
        co_return;
    }
    // With a trusted contact and a logged-in account, the sheet gets no password fields, and
    // Connect passes noPassword as the trusted flag.
    const bool noPassword = contact && contact->trusted && controller.isLoggedIn();
    // An initial password, as from a link, always leads to the sheet, even for a device the
    // controller lets us control without one.
    if (!initialPassword && controller.canControlWithoutPassword(id)) {
        goConnect(context, controller, id, "", rights, true, false);
        co_return;
    }
    if (!noPassword && !initialPassword) {
        // While this load is awaited, the context may be destroyed; if it is, the coroutine stops
        // without connecting.
        const std::optional<std::string> remembered = co_await controller.loadRemotePassword(id);
        if (!ctx) co_return;
        // An empty remembered password counts as none and falls through to the sheet. A non-empty
        // one connects with remember set, so it is re-saved on success and forgotten on
        // "bad_password".
        if (remembered && !remembered->empty()) {
            goConnect(ctx, controller, id, *remembered, rights, false, true);
            co_return;
        }
    }

    // The sheet is created without a parent and reaches showPvSheet through the builder below.
    auto* sheet = new QWidget();
    sheet->setObjectName(QStringLiteral("connectSheet"));
    auto* column = new QVBoxLayout(sheet);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto* title = new PvText({}, PvTypography::titleLarge(), sheet);
    column->addWidget(title);
    auto* shownId = new PvText(QString::fromStdString(PvIds::format(id)), PvTypography::headlineMedium(), sheet);
    shownId->setTextStyle({PvTypography::sora(26, 700), 1.15, PvTone::text});
    column->addWidget(shownId);

    QLineEdit* field = nullptr;
    PvSwitch* remember = nullptr;
    PvText* label = nullptr;
    PvText* help = nullptr;
    PvText* rememberLabel = nullptr;
    PvText* rememberHelp = nullptr;
    // When noPassword is true, field, remember and their texts all stay null, and every later use
    // checks for that.
    if (!noPassword) {
        label = new PvText({}, PvTypography::labelLarge(), sheet);
        column->addWidget(label);
        help = new PvText({}, PvTypography::bodySmall(), sheet);
        help->setWordWrap(true);
        column->addWidget(help);
        field = new QLineEdit(sheet);
        field->setObjectName(QStringLiteral("remotePassword"));
        field->setPlaceholderText(QStringLiteral("______"));
        field->setFont(PvTypography::sora(18, 600));
        field->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
        // Prefilled with the initial password, or empty when none was given.
        field->setText(QString::fromStdString(initialPassword.value_or("")));
        column->addWidget(field);
        auto* rememberRow = new QHBoxLayout();
        auto* rememberTexts = new QVBoxLayout();
        rememberTexts->setSpacing(2);
        rememberLabel = new PvText({}, PvTypography::bodyMedium(), sheet);
        rememberHelp = new PvText({}, PvTypography::bodySmall(), sheet);
        rememberHelp->setWordWrap(true);
        rememberTexts->addWidget(rememberLabel);
        rememberTexts->addWidget(rememberHelp);
        rememberRow->addLayout(rememberTexts, 1);
        remember = new PvSwitch(sheet);
        remember->setObjectName(QStringLiteral("rememberPassword"));
        rememberRow->addWidget(remember, 0, Qt::AlignTop);
        column->addLayout(rememberRow);
    }
    auto* go = new PvPrimaryButton({}, {}, sheet);
    go->setObjectName(QStringLiteral("sheetConnect"));
    go->setExpand(true);
    column->addWidget(go);

    const QString contactName = contact ? QString::fromStdString(contact->name) : QString();
    // [=] copies the widget pointers, including the null ones, which the body tests before use.
    onLanguageChange(sheet, [=] {
        title->setText(contactName.isEmpty() ? tr2(sheet, "Contrôler un appareil", "Control a device") : contactName);
        go->setLabel(tr2(sheet, "Se connecter", "Connect"));
        if (label) label->setText(tr2(sheet, "Mot de passe de l'appareil distant", "Remote device password"));
        if (field) field->setAccessibleName(tr2(sheet, "Mot de passe de l'appareil distant", "Remote device password"));
        if (help)
            help->setText(tr2(sheet, "Demandez à la personne les 6 caractères affichés sur son écran.",
                              "Ask the person for the 6 characters shown on their screen."));
        if (rememberLabel) rememberLabel->setText(tr2(sheet, "Mémoriser le mot de passe", "Remember the password"));
        if (rememberHelp)
            rememberHelp->setText(tr2(sheet, "Enregistré sur cet appareil uniquement. Utile avec le mot de passe permanent.",
                                      "Saved on this device only. Best used with the permanent password."));
    });

    QPointer<AppController> c(&controller);
    auto connectNow = [sheet, go, field, remember, c, id, rights, noPassword, entry] {
        // The isLoading check makes a second press, or Return, during an attempt do nothing.
        if (!c || go->isLoading()) return;
        // The password is read untrimmed, because goConnect trims it. Without a field it is empty,
        // and noPassword is passed as trusted, so goConnect does not reject it.
        const std::string password = field ? field->text().toStdString() : std::string();
        go->setLoading(true);
        SessionEngine* engine = nullptr;
        try {
            // The context is null here, so goConnect does not open the page; the session is opened
            // below, once the sheet is closed.
            engine = goConnect(nullptr, *c, id, password, rights, noPassword, remember && remember->isChecked());
        } catch (const std::exception& e) {
            debugLog(std::string("connect failed: ") + e.what());
            go->setLoading(false);
            showPvSnack(sheet, tr2(sheet, "Une erreur est survenue.", "Something went wrong."));
            return;
        }
        // Null means an empty password without trust, or a refusal by the controller. The button
        // is re-enabled and the sheet stays open for another try.
        if (!engine) {
            go->setLoading(false);
            return;
        }
        if (entry == ConnectSheetEntry::linkToAccount) c->linkWhenConnected(engine);
        // The window is read while the sheet is still shown, and the shell is then searched among
        // that window's children.
        QWidget* context = sheet->window();
        closePvRoute(sheet);
        if (auto* shell = context ? context->findChild<AppShell*>() : nullptr) shell->openSession(engine);
    };
    go->setOnPressed(connectNow);
    // Return in the field runs the same handler as the Connect button, with the same loading
    // guard.
    if (field) QObject::connect(field, &QLineEdit::returnPressed, sheet, connectNow);

    // Link entries, and sheets without a password field, put the focus on Connect, so a prefilled
    // sheet connects with one press. A normal entry focuses the password field.
    const bool focusConnect = entry != ConnectSheetEntry::normal || !field;
    // Focus is deferred to the next turn of the event loop, with the sheet as context, so the call
    // is dropped if the sheet is destroyed first.
    QTimer::singleShot(0, sheet, [field, go, focusConnect] {
        if (focusConnect)
            go->setFocus(Qt::OtherFocusReason);
        else
            field->setFocus(Qt::OtherFocusReason);
    });
    // Named first: GCC 12 destroys a lambda temporary inside a co_await expression twice.
    PvRouteBuilder builder = [sheet] { return sheet; };
    // The context guard is passed on, and the coroutine then waits on the sheet's task.
    QCoro::Task<QVariant> shown = showPvSheet(ctx, std::move(builder));
    co_await std::move(shown);
}

}  // namespace pv
