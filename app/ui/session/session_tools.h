#pragma once

#include "app/services/session/quality_mode.h"
#include "app/ui/session/floating_action.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace pv {

class L10n;
struct SessionState;

// What decides which session tools show and how.
struct SessionToolState {
    bool controlRight = false;
    bool filesRight = false;
    bool recordRight = false;
    bool viewOnly = false;
    bool canControl = false;
    std::int64_t screenCount = 0;
    std::int64_t screenIndex = 0;
    QualityMode quality = QualityMode::balanced;
    bool microphoneOn = false;
    bool cameraOn = false;
    bool privacy = false;
    int unreadChat = 0;
    // Kept by the session screen.
    bool filesOpen = false;
    bool chatOpen = false;  // the side panel, or the chat inside the floating tools
    bool recording = false;
    // A user is signed in and the host is not yet one of the account's trusted devices.
    bool canLink = false;

    // The engine's part; the screen fills in the rest.
    static SessionToolState from(const SessionState& state);
};

// What each tool does.
struct SessionToolActions {
    std::function<void()> view, screen, quality, files, chat, microphone, camera, ctrlAltDel, record, privacy,
        actions, link, screenshot, lock, end;
};

// The toolbar's tools, in their order and under their conditions. Keys: "view", "screen", "quality",
// "files", "chat", "microphone", "camera", "ctrl_alt_del", "record", "privacy", "actions", "link",
// "screenshot".
std::vector<FloatingAction> toolbarTools(const L10n& l10n, const SessionToolState& s, const SessionToolActions& a);
// The floating tools' buttons: view, screen, quality, files, chat, microphone, camera, screenshot,
// privacy, "lock", actions, record, and "end" last.
std::vector<FloatingAction> floatingTools(const L10n& l10n, const SessionToolState& s, const SessionToolActions& a);

}  // namespace pv
