#pragma once

#include "app/models/remote_peer.h"
#include "app/models/screen_info.h"
#include "app/models/session_right.h"
#include "app/services/session/chat_message.h"
#include "app/services/session/quality_mode.h"
#include "app/services/session/remote_cursor.h"
#include "app/services/session/session_phase.h"
#include "app/services/session/session_stats.h"
#include "app/util/date_time.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pv {

// What screens read of one session engine. Plain value: the engine changes it only through its own
// operations and notifies after each change.
struct SessionState {
    SessionRole role = SessionRole::client;
    SessionPhase phase = SessionPhase::idle;
    std::string requestId;  // the "req" of the request
    RemotePeer remote;      // the other side
    // In force: the controller's request until the answer, then the granted list.
    std::vector<SessionRight> rights;
    // No control right, or the controller user chose to only watch.
    bool viewOnly = false;
    // Controller: control was asked for and not granted.
    bool controlRefused = false;
    std::string endReason;
    std::string errorCode;
    std::int64_t retryAfter = 0;          // seconds, from a signaling error
    std::string fingerprint;              // "" until the key is derived
    std::optional<DateTime> connectedAt;  // first time connected; never reset
    std::optional<DateTime> endedAt;
    bool controlOpen = false;
    // Controller: 3 s have passed since the session became connected.
    bool controlWatchDone = false;

    std::string remotePlatform;  // from "host_info" ("" until received)
    std::vector<ScreenInfo> screens;
    std::int64_t screenIndex = 0;
    QualityMode quality = QualityMode::balanced;
    std::optional<RemoteCursor> remoteCursor;
    std::vector<ChatMessage> chat;
    int unreadChat = 0;
    bool privacy = false;
    bool peerRecording = false;  // host: the controller reports that it records
    bool cameraOn = false;
    bool microphoneOn = false;
    SessionStats stats;  // once per second from connected

    bool hasRight(SessionRight right) const { return std::ranges::find(rights, right) != rights.end(); }
    bool canControl() const { return hasRight(SessionRight::control) && !viewOnly; }
    // Connected, allowed to control, and the control channel is still not open 3 s later.
    bool controlUnavailable() const
    {
        return phase == SessionPhase::connected && canControl() && !controlOpen && controlWatchDone;
    }
    // Zero before connectedAt; else (endedAt or now) − connectedAt.
    std::chrono::microseconds elapsed(const DateTime& now) const
    {
        if (!connectedAt) return {};
        return (endedAt ? *endedAt : now) - *connectedAt;
    }
};

}  // namespace pv
