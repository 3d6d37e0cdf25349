// The host's role on its own: the controller's input obeys the control right and is counted; the
// clean-up gives back what the native side holds exactly once.
#include "tests/app/services/session/parts/part_fixture.h"

#include "app/services/session/host_side.h"
#include "app/services/session/peer_link.h"
#include "app/services/session/screen_share.h"

namespace pv::test {
namespace {

class HostSideTest : public PartTest {
protected:
    HostSideTest() : PartTest(SessionRole::host)
    {
        link.setSide(host);
        control.setOpenHandler([this] { host.controlOpened(); });
        // This id appears in the input log line the test checks.
        core.state.remote.pvId = "123456782";
    }

    ControlChannel control{core};
    PeerLink link{core, control};
    ScreenShare screen{core, link, control};
    HostSide host{core, control, link, screen};
};

TEST_F(HostSideTest, InputNeedsTheControlRightAndWhatItHoldsIsGivenBackOnce)
{
    keyUp();
    // Files right only, so input from the controller must not reach the native service.
    core.state.rights = {SessionRight::files};
    auto channel = openControl();
    control.attach(channel.get());
    std::vector<std::string> tags;
    // Attaching an open channel makes the host send host info, screens and rights, in that order.
    for (const Json& m : takeSent(*channel)) tags.push_back(m["t"].get<std::string>());
    EXPECT_EQ(tags, (std::vector<std::string>{"host_info", "screens", "rights"}));

    // Without control neither message reaches the native service; only the mouse press is counted
    // as input, and the log shows control=false.
    deliver(*channel, {{"t", "mouse_down"}, {"x", 0.5}, {"y", 0.5}, {"button", "right"}});
    deliver(*channel, {{"t", "privacy"}, {"on", true}});
    EXPECT_TRUE(native.calls.empty());
    EXPECT_TRUE(
        logged(logs.lines, "peraview: host: 1 input(s) received from 123456782 (last mouse_down, control=false"));

    core.state.rights = {SessionRight::control};
    // With control both messages reach the native service in order, and the privacy flag is set in
    // the state.
    deliver(*channel, {{"t", "mouse_down"}, {"x", 0.5}, {"y", 0.5}, {"button", "right"}});
    deliver(*channel, {{"t", "privacy"}, {"on", true}});
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"mouseButton", "setPrivacyScreen"}));
    EXPECT_TRUE(core.state.privacy);

    native.calls.clear();
    // Release calls releaseAll, setPrivacyScreen and blockInput and clears the privacy flag; a
    // second release makes no native call.
    runTask(host.releaseNative());
    EXPECT_EQ(native.methods(), (std::vector<std::string>{"releaseAll", "setPrivacyScreen", "blockInput"}));
    EXPECT_FALSE(core.state.privacy);
    native.calls.clear();
    runTask(host.releaseNative());
    EXPECT_TRUE(native.calls.empty());
}

}  // namespace
}  // namespace pv::test
