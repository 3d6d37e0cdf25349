// The controller's role on its own: the answer wait takes the service's error only while it waits;
// the link token is waited for 10 s; what the host sends updates the state.
#include "tests/app/services/session/parts/part_fixture.h"

#include "app/protocol/connect_message.h"
#include "app/protocol/error_message.h"
#include "app/services/session/controller_side.h"
#include "app/services/session/local_media.h"
#include "app/services/session/peer_link.h"

namespace pv::test {
namespace {

using namespace std::chrono_literals;

class ControllerSideTest : public PartTest {
protected:
    ControllerSideTest() : PartTest(SessionRole::client)
    {
        link.setSide(controller);
        // Routes the channel's opening to the controller side, so attaching an open channel makes
        // it send hello, as the second test expects.
        control.setOpenHandler([this] { controller.controlOpened(); });
    }

    // Declared in this order because each member is built from the ones above it.
    ControlChannel control{core};
    PeerLink link{core, control};
    LocalMedia media{core, link};
    ControllerSide controller{core, control, link, media};
};

TEST_F(ControllerSideTest, AServiceErrorEndsTheAnswerWaitOnlyWhileItWaits)
{
    // The start task runs until it waits for the host's answer; by then it has listened once and
    // sent one connect request tagged with the state's request id.
    auto start = controller.start("session", "987654324", "pw", {SessionRight::control});
    EXPECT_EQ(core.listens, 1);
    EXPECT_EQ(core.state.phase, SessionPhase::waitingAcceptance);
    const auto request = signaling.sentOf<ConnectMessage>().at(0);
    EXPECT_EQ(request.req, core.state.requestId);

    // An error carrying the request's id is taken while the answer is awaited, so start fails with
    // that error's code; once the wait is over, the same id is refused.
    EXPECT_TRUE(controller.errorArrived(ErrorMessage("host_busy", "", 0, request.req)));
    runTask(std::move(start));
    EXPECT_EQ(core.failures, std::vector<std::string>{"host_busy"});
    EXPECT_FALSE(controller.errorArrived(ErrorMessage("late", "", 0, request.req)));
}

TEST_F(ControllerSideTest, TheLinkTokenIsWaitedForWhileTheHostsUserDecidesAndHostMessagesUpdateTheState)
{
    keyUp();
    auto channel = openControl();
    control.attach(channel.get());
    EXPECT_EQ(takeSent(*channel), (std::vector<Json>{Json{{"t", "hello"}}}));

    // A link_token reply that is not refused resolves the wait to its device token.
    auto granted = controller.requestLinkToken();
    deliver(*channel, {{"t", "link_token"}, {"device_token", "tok"}, {"refused", false}});
    EXPECT_EQ(runTask(std::move(granted)), "tok");
    auto unanswered = controller.requestLinkToken();
    // Advancing the manual clock by the full wait leaves an unanswered request with nullopt;
    // abandonWaits gives the same result at once.
    clock.advance(ControllerSide::linkTokenWait);
    EXPECT_EQ(runTask(std::move(unanswered)), std::nullopt);
    auto abandoned = controller.requestLinkToken();
    controller.abandonWaits();
    EXPECT_EQ(runTask(std::move(abandoned)), std::nullopt);

    // The state holds control, yet a rights message without control replaces it and sets
    // view-only.
    core.state.rights = {SessionRight::control};
    deliver(*channel, {{"t", "rights"}, {"rights", {"files"}}});
    EXPECT_TRUE(core.state.viewOnly);
    // The screenshot arrives base64-encoded; the decoded bytes, 1, 2 and 3 here, reach
    // publishScreenshot.
    deliver(*channel, {{"t", "screenshot_data"}, {"png", "AQID"}});
    ASSERT_EQ(core.screenshots.size(), 1u);
    EXPECT_EQ(core.screenshots[0], QByteArray("\x01\x02\x03", 3));
    // An end message from the host ends the session as ended_by_host, whatever reason it carries.
    deliver(*channel, {{"t", "end"}, {"reason", "whatever"}});
    EXPECT_EQ(core.ends, std::vector<std::string>{"ended_by_host"});
}

}  // namespace
}  // namespace pv::test
