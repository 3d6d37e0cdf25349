/*
 * Tests the controller's account features on the fixture's fake account service. Signing in merges
 * server contacts, history and trusted devices into the local data. A deletion the server refused
 * is kept and retried. Signing out untrusts the device before logging out. A refused trusted flag
 * shows its reason, and telemetry counters are uploaded every half hour only when enabled.
 */
#include "tests/app/state/app_controller_fixture.h"

#include "app/protocol/presence_message.h"
#include "app/services/session/session_engine.h"
#include "app/services/store/local_store.h"
#include "app/services/telemetry/telemetry.h"
#include "tests/support/run_task.h"

namespace pv::test {
namespace {

using namespace std::chrono_literals;

// Builds a contact with only id, pvId and name set; an empty id stands for a contact not yet known
// to the server.
Contact contact(std::string id, std::string pvId, std::string name)
{
    Contact c;
    c.id = std::move(id);
    c.pvId = std::move(pvId);
    c.name = std::move(name);
    return c;
}

TEST_F(AppControllerTest, SigningInMergesTheAccountsDataWithTheLocalOne)
{
    start();
    // Local: Bob (online), Carl (only here), Dora deleted here while signed out.
    runTask(c->saveContact(contact("", "111111118", "Bob")));
    runTask(c->saveContact(contact("", "222222226", "Carl")));
    runTask(c->saveContact(contact("", "333333334", "Dora")));
    // Contacts are kept sorted by name, so index 2 is Dora; deleting her while signed out leaves a
    // pending deletion in the store.
    runTask(c->deleteContact(c->contacts()[2]));
    PresenceMessage presence;
    presence.items.push_back(PresenceItem{"111111118", true, std::nullopt});
    // Bob is marked online before sign-in; the merged contact must keep that presence.
    signaling.deliver(presence);
    settle();

    SessionRecord shared;
    shared.id = "rec-1";
    shared.remotePvId = "111111118";
    shared.startedAt = clock.now() - 1h;
    runTask(c->store().saveHistory({shared}));
    // The server knows Bob's id under another name, and Dora, whom this device deleted.
    account->serverContacts = {contact("s1", "111111118", "Robert"), contact("s3", "333333334", "Dora")};
    SessionRecord remote = shared;
    SessionRecord other;
    other.id = "rec-2";
    other.remotePvId = "222222226";
    other.startedAt = clock.now() - 2h;
    // rec-1 exists both locally and on the server; rec-2 exists only on the server and is an hour
    // older.
    account->serverSessions = {remote, other};
    // The expected trusted map further down holds only the first entry, with its dashes removed;
    // the entry whose id is a number adds nothing.
    account->serverDevices = {Json{{"pv_id", "111-111-118"}, {"trusted", true}}, Json{{"pv_id", 7}}};

    const AuthResult r = runTask(c->login("ann@example.org", "pw", std::nullopt));
    ASSERT_TRUE(r.user.has_value());
    EXPECT_TRUE(c->isLoggedIn());
    settle();

    // Bob merged into the server's Robert and Dora was not restored, which leaves two contacts.
    ASSERT_EQ(c->contacts().size(), 2u);
    EXPECT_EQ(c->contacts()[0].name, "Carl");  // local only: kept, not uploaded by the merge
    EXPECT_EQ(c->contacts()[1].name, "Robert");  // the server's name, the local presence
    EXPECT_TRUE(c->contacts()[1].online);
    EXPECT_EQ(c->contacts()[1].id, "s1");
    // Dora stays deleted: the server copy goes with its server id.
    EXPECT_NE(std::find(account->calls.begin(), account->calls.end(), "delete s3"), account->calls.end());
    // The pending deletion was sent during sign-in, so the store's list is empty afterwards.
    EXPECT_TRUE(runTask(c->store().loadDeletedContacts()).empty());
    // One record per id, newest first.
    ASSERT_EQ(c->history().size(), 2u);
    // rec-1 started one hour ago and rec-2 two hours ago, so rec-1 comes first and its duplicate
    // is counted once.
    EXPECT_EQ(c->history()[0].id, "rec-1");
    EXPECT_EQ(c->trustedDevices(), (std::map<std::string, bool>{{"111111118", true}}));
    // The spaced form of an id matches the stored unspaced one.
    EXPECT_TRUE(c->canControlWithoutPassword("111 111 118"));
    // The device token from registration is linked to the account at sign-in.
    EXPECT_NE(std::find(account->calls.begin(), account->calls.end(), "link device-token-1"), account->calls.end());
}

TEST_F(AppControllerTest, ADeletionTheServerCouldNotTakeIsTriedAgainLater)
{
    // A stored account together with a signed-in service makes the controller start signed in.
    runTask(c->store().saveAccount(account->account));
    account->signedIn = true;
    start();
    runTask(c->saveContact(contact("", "111111118", "Bob")));
    ASSERT_EQ(c->contacts().size(), 1u);
    account->failDeletes = true;
    // With deletes failing, the deletion stays in the store's list instead of being lost.
    runTask(c->deleteContact(c->contacts()[0]));
    EXPECT_EQ(runTask(c->store().loadDeletedContacts()).size(), 1u);
    account->failDeletes = false;
    // A sync after the service recovers sends the queued deletion and empties the list.
    runTask(c->syncAccountDataNow());
    EXPECT_TRUE(runTask(c->store().loadDeletedContacts()).empty());
}

TEST_F(AppControllerTest, SigningOutUntrustsThisDeviceFirstEvenWhenThatFails)
{
    runTask(c->store().saveAccount(account->account));
    account->signedIn = true;
    start();
    // The untrust call fails with this reason, but logout must still go ahead.
    account->trustedRefusal = "totp_required";
    runTask(c->logout());
    EXPECT_FALSE(c->isLoggedIn());
    EXPECT_FALSE(c->account().has_value());
    const auto& calls = account->calls;
    const auto untrust = std::find(calls.begin(), calls.end(), std::string("trusted ") + myId + " 0");
    ASSERT_NE(untrust, calls.end());
    // Comparing positions in the call log shows that the untrust call came before the logout call.
    EXPECT_LT(untrust - calls.begin(), std::find(calls.begin(), calls.end(), "logout") - calls.begin());
}

TEST_F(AppControllerTest, ATrustedFlagTheServerRefusesShowsItsReason)
{
    runTask(c->store().saveAccount(account->account));
    account->signedIn = true;
    start();
    account->trustedRefusal = "totp_required";
    AppSettings s = c->settings();
    s.trustAccountDevices = true;
    runTask(c->updateSettings(s));
    // The service's refusal reason is kept for display, and switching the flag off clears it.
    EXPECT_EQ(c->trustedRefusal(), std::optional<std::string>("totp_required"));
    s.trustAccountDevices = false;
    runTask(c->updateSettings(s));
    EXPECT_EQ(c->trustedRefusal(), std::nullopt);
}

TEST_F(AppControllerTest, CountersLeaveEveryHalfHourAndNotWhenOff)
{
    start();
    c->connectTo("111111118", "pw");
    c->connectTo("222222226", "pw");
    // Nothing is posted at 1799 s; the extra second reaches the 1800 s period and sends exactly
    // one upload.
    clock.advance(1799s);
    EXPECT_TRUE(upload.posts.empty());
    clock.advance(1s);
    ASSERT_EQ(upload.posts.size(), 1u);
    // Unanswered, both requests have also failed by then.
    EXPECT_EQ(upload.posts[0]["counters"].dump(), R"({"session_requested":2,"session_failed":2})");
    EXPECT_EQ(upload.posts[0]["platform"], "linux");
    // Another full period with no new counts posts nothing.
    clock.advance(1800s);
    EXPECT_EQ(upload.posts.size(), 1u);  // nothing new, nothing sent

    AppSettings off = c->settings();
    off.telemetry = false;
    // With telemetry off, a new request and a further half hour still post nothing.
    runTask(c->updateSettings(off));
    c->connectTo("333333334", "pw");
    clock.advance(1800s);
    EXPECT_EQ(upload.posts.size(), 1u);
}

}  // namespace
}  // namespace pv::test
