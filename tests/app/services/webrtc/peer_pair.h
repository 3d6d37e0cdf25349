#pragma once

#include "app/services/webrtc/gst_rtc_factory.h"
#include "tests/support/webrtc/test_rtc_factory.h"

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pv::test {

// Runs the event loop until `done` holds or `timeout` passes; returns done(). Wakes on every event
// (and at least every 10 ms), never sleeps past one, so measured delays are not stretched.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    QElapsedTimer t;
    t.start();
    QTimer tick;
    tick.start(10);
    while (!done()) {
        if (t.elapsed() > timeout.count()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The error a task ends with, or none. (QCoro 0.8's waitFor never returns when the task throws,
// so the exception is caught inside a coroutine.)
template <typename T>
std::optional<std::string> errorOf(QCoro::Task<T> task)
{
    auto run = [](QCoro::Task<T> t) -> QCoro::Task<std::optional<std::string>> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            co_return std::string(e.what());
        }
        co_return std::nullopt;
    };
    return QCoro::waitFor(run(std::move(task)));
}

// Two peer connections in one process, wired to each other the way the session engine wires them
// through signaling: candidates go straight across. ICE is restricted to 127.0.0.1. Capture is fake
// unless asked otherwise. Used by the integration tests and the benchmarks.
struct PeerPair {
    explicit PeerPair(RtcConfiguration configuration = loopback(),
                      gst::MediaOptions media = testMediaOptions({.fakeMedia = true, .pulseAudio = false}));
    ~PeerPair();

    static RtcConfiguration loopback();

    TestRtcFactory factory;
    std::unique_ptr<PeerConnection> controller;  // offers, receives the screen
    std::unique_ptr<PeerConnection> host;        // answers, sends the screen
    std::vector<PeerConnectionState> controllerStates, hostStates;
    std::vector<std::shared_ptr<DataChannel>> hostChannels;
    std::vector<std::shared_ptr<MediaStreamTrack>> controllerTracks, hostTracks;
    std::vector<std::shared_ptr<MediaStream>> controllerStreams, hostStreams;
    std::vector<std::shared_ptr<MediaStreamTrack>> hostRemovedTracks;
    std::vector<IceCandidate> controllerCandidates;

    // controller offers, host answers (the host's tracks must already be added).
    QCoro::Task<bool> negotiate();
    bool negotiateAndConnect();
    bool bothConnected() const;
};

}  // namespace pv::test
