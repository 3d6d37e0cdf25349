// The control channel on its own: typed dispatch, what it ignores, what it logs, and sending.
#include "tests/app/services/session/parts/part_fixture.h"

#include <stdexcept>

namespace pv::test {
namespace {

class ControlChannelTest : public PartTest {
protected:
    ControlChannelTest() : PartTest(SessionRole::host) {}
};

// Five messages cover a handled type, a type with no handler, a payload that fails to parse, an
// unknown type and a handler that throws.
TEST_F(ControlChannelTest, EachMessageGoesToTheHandlerOfItsTypeWhileTheSessionLasts)
{
    keyUp();
    auto channel = openControl();
    ControlChannel control(core);
    int opened = 0;
    std::vector<std::string> tags;
    std::vector<ControlKey> keys;
    control.setOpenHandler([&] { ++opened; });
    control.setTagObserver([&](std::string_view tag) { tags.emplace_back(tag); });
    control.on<ControlKey>([&](ControlKey key) -> QCoro::Task<> {
        keys.push_back(std::move(key));
        co_return;
    });
    control.on<ControlKeyCombo>([](ControlKeyCombo) -> QCoro::Task<> {
        throw std::runtime_error("native side gone");
        co_return;
    });

    // A channel that is already open fires the open handler at once on attach and marks control as
    // open in the state.
    control.attach(channel.get());  // arrives open
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(core.state.controlOpen);
    deliver(*channel, {{"t", "key_down"}, {"code", 4}, {"text", "a"}, {"mods", {"shift"}}});
    deliver(*channel, {{"t", "chat"}, {"text", "no handler"}});
    deliver(*channel, {{"t", "wheel"}, {"x", "not a number"}});
    deliver(*channel, {{"t", "something_new"}});
    deliver(*channel, {{"t", "key_combo"}, {"name", "lock"}});
    // The tag observer sees all five tags, but only the key reaches a handler; the parse error and
    // the thrown exception are logged, not passed on.
    EXPECT_EQ(keys, (std::vector<ControlKey>{{.down = true, .code = 4, .text = "a", .mods = {"shift"}}}));
    EXPECT_EQ(tags, (std::vector<std::string>{"key_down", "chat", "wheel", "something_new", "key_combo"}));
    EXPECT_TRUE(logged(logs.lines, "peraview: control message wheel failed: \"x\": expected a number"));
    EXPECT_TRUE(logged(logs.lines, "peraview: control message key_combo failed: native side gone"));

    // Outgoing messages are encrypted with the session key, and takeSent reads them back with the
    // other side's cipher.
    control.send(ControlHello{});
    EXPECT_EQ(takeSent(*channel), (std::vector<Json>{Json{{"t", "hello"}}}));

    // An ended session takes nothing more; a detached channel carries nothing more.
    core.state.phase = SessionPhase::ended;
    // Once the phase is ended, neither the handler nor the tag observer sees the message.
    deliver(*channel, {{"t", "key_up"}, {"code", 4}});
    EXPECT_EQ(keys.size(), 1u);
    EXPECT_EQ(tags.size(), 5u);
    control.detach();
    // After detach there is no channel to send on, and nothing is written to the old one.
    control.send(ControlHello{});
    EXPECT_TRUE(channel->sent.empty());
}

}  // namespace
}  // namespace pv::test
