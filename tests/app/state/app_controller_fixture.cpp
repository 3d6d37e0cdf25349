/*
 * Builds an AppController over in-memory fakes and the helpers that tests use to drive it. The
 * constructor first sets the registration answer the fake signaling gives, then makes the
 * controller. Tests call start to run init, and request plus deliver to send signed incoming
 * requests. Teardown disposes the controller and pumps events before destroying it, so that
 * cleanup still has a live controller.
 */
#include "tests/app/state/app_controller_fixture.h"

#include <QCoreApplication>

#include "app/services/store/local_store.h"
#include "app/util/base64.h"
#include "tests/support/run_task.h"

namespace pv::test {

AppControllerTest::AppControllerTest()
{
    RegisteredMessage registered;
    registered.pvId = myId;
    registered.deviceToken = "device-token-1";
    // Set before the controller exists, so the registration during init gets this id and token.
    signaling.registerAnswer = registered;
    makeController();
}

AppControllerTest::~AppControllerTest()
{
    // The engines' clean-up still talks to the native side through the controller's input client:
    // let it finish before the controller goes.
    if (c) c->dispose();
    // Twenty settle rounds of twenty event passes each give the engines' cleanup time to finish
    // while the controller still exists.
    for (int i = 0; i < 20; ++i) settle();
    c.reset();
    // A last round handles events posted while the controller was being destroyed.
    settle();
}

void AppControllerTest::makeController()
{
    c = std::make_unique<AppController>(AppServices{
        .clock = clock,
        .preferences = preferences,
        .secureStorage = secure,
        .dataProtection = protection,
        .messenger = messenger,
        .signaling = signaling,
        .rtc = rtc,
        .clipboard = clipboard,
        .window = window,
        .deviceInfo = device,
        .appLinks = &links,
        .notify = notify,
        .makeApi = [this](LocalStore&) -> std::unique_ptr<AccountApi> {
            // The controller owns the object; account only points at it and is valid while the
            // controller lives. Each new controller replaces the pointer.
            auto fake = std::make_unique<FakeAccountApi>();
            account = fake.get();
            return fake;
        },
        .telemetryUpload = upload,
        .fileChooser = &fileChooser,
        .tray = &tray,
    });
}

void AppControllerTest::settle()
{
    // A fixed number of passes, not a wait for a condition: work that needs more passes is not
    // finished when this returns.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

void AppControllerTest::start()
{
    runTask(c->init());
    settle();
}

IncomingMessage AppControllerTest::request(const std::string& from, const std::string& password,
                                           std::vector<SessionRight> rights, const std::string& kind)
{
    IncomingMessage m;
    // Request ids are numbered per fixture, so each request is distinct: req-1, req-2, and so on.
    m.req = "req-" + std::to_string(++requestCount);
    m.from = RemotePeer{.pvId = from, .name = "Alice", .initials = "AL", .pubkey = callerKeys.publicKeyBase64(),
                        .platform = "linux"};
    m.rights = std::move(rights);
    const Bytes nonce = crypto.randomNonce();
    m.auth.kind = kind;
    m.auth.nonce = base64::encode(nonce);
    // The proof covers the caller, this device's id, the nonce and the password, so it needs the
    // controller's current id; trusted requests carry only the nonce.
    if (kind != "trusted") m.auth.proof = base64::encode(crypto.proof(from, c->myId(), nonce, password));
    return m;
}

void AppControllerTest::deliver(const IncomingMessage& message)
{
    signaling.deliver(message);
    settle();
}

std::string AppControllerTest::lastRefusal() const
{
    const auto all = answers();
    // Scans from the newest answer backwards; gives the reason of the latest refusal, or an empty
    // string when there was no refusal or it had no reason.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (!it->accepted) return it->reason.value_or("");
    return {};
}

std::vector<std::string> AppControllerTest::logEvents()
{
    std::vector<std::string> out;
    for (const ConnectionLogEntry& e : runTask(c->store().loadConnectionLog()))
        out.push_back(e.event + (e.detail.empty() ? "" : "/" + e.detail));
    return out;
}

}  // namespace pv::test
