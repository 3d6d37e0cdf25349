/*
 * Checks how ConnectionLiveness turns transport states and peer silence into its own state on a
 * manual clock. Each heardFromPeer restarts the silence watch. Silence first gives disconnected,
 * then a longer silence gives the final failed, and a deadline fails a connection that never
 * connects. After failed, only closed changes the state. Closed, or a transport failure, leaves no
 * timer running.
 */
#include "app/services/webrtc/connection_liveness.h"

#include "app/engine/manual_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace pv {
namespace {

using namespace std::chrono_literals;
using S = PeerConnectionState;

struct Fixture {
    // clock and config are declared before liveness, so they are built before it and destroyed
    // after it.
    Fixture()
    {
        liveness = std::make_unique<ConnectionLiveness>(clock, config);
        // Every emitted state is kept in order, so the tests can check the exact sequence of
        // changes and not only the end state.
        QObject::connect(liveness.get(), &ConnectionLiveness::stateChanged, [this](S s) { seen.push_back(s); });
    }
    ManualClock clock;
    RtcConfiguration config;
    std::unique_ptr<ConnectionLiveness> liveness;
    std::vector<S> seen;
};

TEST(ConnectionLivenessTest, SilenceTurnsConnectedIntoDisconnectedThenFailed)
{
    Fixture f;
    f.liveness->transportStateChanged(S::connecting);
    f.liveness->transportStateChanged(S::connected);
    for (int i = 0; i < 20; ++i) {  // a heartbeat every second keeps it connected
        f.clock.advance(1s);
        f.liveness->heardFromPeer();
    }
    EXPECT_EQ(f.liveness->state(), S::connected);

    // 4 s of silence still counts as connected, and 6 s is disconnected. The threshold lies in
    // between.
    f.clock.advance(4s);
    EXPECT_EQ(f.liveness->state(), S::connected);
    f.clock.advance(2s);
    EXPECT_EQ(f.liveness->state(), S::disconnected);
    f.liveness->heardFromPeer();  // the peer is back
    EXPECT_EQ(f.liveness->state(), S::connected);

    // With the default silences, a peer heard again within 30 s after "disconnected" (the session's
    // reconnect grace) still recovers; 35 s of silence is final.
    f.clock.advance(34'500ms);
    EXPECT_EQ(f.liveness->state(), S::disconnected);
    f.liveness->heardFromPeer();
    EXPECT_EQ(f.liveness->state(), S::connected);
    f.clock.advance(36'500ms);  // 35 s, plus one look of the watch
    EXPECT_EQ(f.liveness->state(), S::failed);
    // The list holds each change only once, so disconnected appears before failed in every
    // silence.
    EXPECT_EQ(f.seen, (std::vector<S>{S::connecting, S::connected, S::disconnected, S::connected, S::disconnected,
                                      S::connected, S::disconnected, S::failed}));

    // Final: nothing brings it back but close.
    f.liveness->heardFromPeer();
    // Once failed, neither a heard peer nor a connected transport moves the state.
    f.liveness->transportStateChanged(S::connected);
    EXPECT_EQ(f.liveness->state(), S::failed);
    f.liveness->transportStateChanged(S::closed);
    EXPECT_EQ(f.liveness->state(), S::closed);
}

TEST(ConnectionLivenessTest, ConnectDeadlineFailsAConnectionThatNeverConnects)
{
    struct Case {
        const char* what;
        bool connects;
        S expected;
    };
    // The deadline starts at descriptionsComplete. At 29 s the state is still new, and by 31 s it
    // has either failed or connected.
    for (const Case& c : {Case{"stays new", false, S::failed}, Case{"connects in time", true, S::connected}}) {
        Fixture f;
        f.liveness->descriptionsComplete();
        f.clock.advance(29s);
        EXPECT_EQ(f.liveness->state(), S::newState) << c.what;
        if (c.connects) {
            f.liveness->transportStateChanged(S::connected);
            f.liveness->heardFromPeer();
        }
        f.clock.advance(2s);
        EXPECT_EQ(f.liveness->state(), c.expected) << c.what;
    }
}

TEST(ConnectionLivenessTest, TransportFailureAndCloseStopTheWatch)
{
    Fixture f;
    f.liveness->transportStateChanged(S::connected);
    f.liveness->transportStateChanged(S::failed);
    EXPECT_EQ(f.liveness->state(), S::failed);
    // A transport failure cancels every timer the watch had running on the clock.
    EXPECT_EQ(f.clock.activeTimers(), 0);

    Fixture g;
    g.liveness->descriptionsComplete();
    g.liveness->transportStateChanged(S::closed);
    g.clock.advance(60s);
    // Closing before the deadline cancels it, so 60 s later only closed was ever emitted.
    EXPECT_EQ(g.seen, std::vector<S>{S::closed});
}

}  // namespace
}  // namespace pv
