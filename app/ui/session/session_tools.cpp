/*
 * Turns the session's state into the tool buttons of the toolbar and of the floating tools.
 * SessionToolState::from copies what the engine's SessionState knows. The screen then sets the
 * fields it keeps itself (open panels, recording and linking) before it calls toolbarTools or
 * floatingTools. Both builders use the same per-tool helpers, so a tool looks the same in either
 * list, while each function fixes its own order and conditions. Each FloatingAction's onTap is the
 * matching member of SessionToolActions.
 */
#include "app/ui/session/session_tools.h"

#include "app/l10n/l10n.h"
#include "app/services/session/session_state.h"
#include "app/ui/session/session_texts.h"

namespace pv {
namespace {

// Sets only key, icon, label, onTap and active. badge, live and danger keep FloatingAction's
// defaults unless the caller sets them afterwards.
FloatingAction tool(std::string key, PvIconCode icon, QString label, std::function<void()> onTap, bool active = false)
{
    FloatingAction a;
    a.key = std::move(key);
    a.icon = icon;
    a.label = std::move(label);
    a.onTap = std::move(onTap);
    a.active = active;
    return a;
}

FloatingAction viewTool(const L10n& l, const SessionToolState& s, const SessionToolActions& a)
{
    // The icon and label show the current mode, and the tool is active while viewOnly is false.
    return tool("view", s.viewOnly ? PvIcons::visibility : PvIcons::mouse,
                s.viewOnly ? l.pick(QStringLiteral("Affichage"), QStringLiteral("View"))
                           : l.pick(QStringLiteral("Contrôle"), QStringLiteral("Control")),
                a.view, !s.viewOnly);
}

FloatingAction screenTool(const L10n& l, const SessionToolState& s, const SessionToolActions& a)
{
    // screenIndex counts from zero, so index 1 with 3 screens reads "Screen 2 of 3".
    return tool("screen", PvIcons::monitor,
                l.pick(QStringLiteral("Écran "), QStringLiteral("Screen ")) + QString::number(s.screenIndex + 1) +
                    l.pick(QStringLiteral(" sur "), QStringLiteral(" of ")) + QString::number(s.screenCount),
                a.screen);
}

FloatingAction qualityTool(const L10n& l, const SessionToolState& s, const SessionToolActions& a)
{
    return tool("quality", PvIcons::tune, session_texts::qualityLabel(l, s.quality), a.quality);
}

FloatingAction filesTool(const L10n& l, const SessionToolState& s, const SessionToolActions& a)
{
    return tool("files", PvIcons::folder, l.pick(QStringLiteral("Fichiers"), QStringLiteral("Files")), a.files,
                s.filesOpen);
}

FloatingAction chatTool(const SessionToolState& s, const SessionToolActions& a)
{
    FloatingAction t = tool("chat", PvIcons::chatBubbleOutline, QStringLiteral("Chat"), a.chat, s.chatOpen);
    // The unread count is dropped while the chat is open, so an open chat never shows a badge.
    t.badge = s.chatOpen ? 0 : s.unreadChat;
    return t;
}

FloatingAction microphoneTool(const L10n& l, const SessionToolState& s, const SessionToolActions& a)
{
    FloatingAction t = tool("microphone", s.microphoneOn ? PvIcons::mic : PvIcons::micNone,
                            l.pick(QStringLiteral("Micro"), QStringLiteral("Microphone")), a.microphone, s.microphoneOn);
    // live follows the on state, as it also does for the camera.
    t.live = s.microphoneOn;
    return t;
}

FloatingAction cameraTool(const L10n& l, const SessionToolState& s, const SessionToolActions& a)
{
    FloatingAction t = tool("camera", s.cameraOn ? PvIcons::videocam : PvIcons::videocamOff,
                            l.pick(QStringLiteral("Caméra"), QStringLiteral("Camera")), a.camera, s.cameraOn);
    t.live = s.cameraOn;
    return t;
}

FloatingAction recordTool(const L10n& l, const SessionToolState& s, const SessionToolActions& a)
{
    // While recording, the icon becomes the stop symbol, the label names the ongoing recording and
    // the tool is active.
    return tool("record", s.recording ? PvIcons::stopCircle : PvIcons::fiberRecord,
                s.recording ? l.pick(QStringLiteral("Enregistrement"), QStringLiteral("Recording"))
                            : l.pick(QStringLiteral("Enregistrer"), QStringLiteral("Record")),
                a.record, s.recording);
}

FloatingAction privacyTool(const L10n& l, const SessionToolState& s, const SessionToolActions& a)
{
    return tool("privacy", PvIcons::lock, l.pick(QStringLiteral("Écran privé"), QStringLiteral("Privacy screen")),
                a.privacy, s.privacy);
}

FloatingAction actionsTool(const SessionToolActions& a)
{
    return tool("actions", PvIcons::bolt, QStringLiteral("Actions"), a.actions);
}

FloatingAction screenshotTool(const L10n& l, const SessionToolActions& a)
{
    return tool("screenshot", PvIcons::photoCamera, l.pick(QStringLiteral("Capture d'écran"), QStringLiteral("Screenshot")),
                a.screenshot);
}

}  // namespace

SessionToolState SessionToolState::from(const SessionState& state)
{
    SessionToolState s;
    // The three rights come from the session's granted rights. canControl is a separate input
    // taken from SessionState::canControl.
    s.controlRight = state.hasRight(SessionRight::control);
    s.filesRight = state.hasRight(SessionRight::files);
    s.recordRight = state.hasRight(SessionRight::record);
    s.viewOnly = state.viewOnly;
    s.canControl = state.canControl();
    // screenCount is the size of state.screens, and a count of 0 or 1 leaves out the screen tool
    // in both lists.
    s.screenCount = static_cast<std::int64_t>(state.screens.size());
    s.screenIndex = state.screenIndex;
    s.quality = state.quality;
    s.microphoneOn = state.microphoneOn;
    s.cameraOn = state.cameraOn;
    s.privacy = state.privacy;
    // filesOpen, chatOpen, recording and canLink are not set here. They keep their false defaults
    // until the screen fills them in.
    s.unreadChat = state.unreadChat;
    return s;
}

std::vector<FloatingAction> toolbarTools(const L10n& l, const SessionToolState& s, const SessionToolActions& a)
{
    std::vector<FloatingAction> out;
    if (s.controlRight) out.push_back(viewTool(l, s, a));
    if (s.screenCount > 1) out.push_back(screenTool(l, s, a));
    out.push_back(qualityTool(l, s, a));
    if (s.filesRight) out.push_back(filesTool(l, s, a));
    out.push_back(chatTool(s, a));
    out.push_back(microphoneTool(l, s, a));
    out.push_back(cameraTool(l, s, a));
    // Ctrl Alt Del, privacy, actions and link all need canControl, and link also needs canLink. A
    // session without control therefore gets none of them.
    if (s.canControl)
        out.push_back(tool("ctrl_alt_del", PvIcons::keyboard,
                           l.pick(QStringLiteral("Ctrl Alt Suppr"), QStringLiteral("Ctrl Alt Del")), a.ctrlAltDel));
    if (s.recordRight) out.push_back(recordTool(l, s, a));
    if (s.canControl) out.push_back(privacyTool(l, s, a));
    if (s.canControl) out.push_back(actionsTool(a));
    if (s.canControl && s.canLink)
        out.push_back(tool("link", PvIcons::link, l.pick(QStringLiteral("Lier à mon compte"), QStringLiteral("Link to my account")),
                           a.link));
    // Quality, chat, microphone, camera and screenshot are pushed without any condition, so the
    // toolbar list is never empty and screenshot is always its last entry.
    out.push_back(screenshotTool(l, a));
    return out;
}

std::vector<FloatingAction> floatingTools(const L10n& l, const SessionToolState& s, const SessionToolActions& a)
{
    std::vector<FloatingAction> out;
    if (s.controlRight) out.push_back(viewTool(l, s, a));
    if (s.screenCount > 1) out.push_back(screenTool(l, s, a));
    out.push_back(qualityTool(l, s, a));
    if (s.filesRight) out.push_back(filesTool(l, s, a));
    out.push_back(chatTool(s, a));
    out.push_back(microphoneTool(l, s, a));
    out.push_back(cameraTool(l, s, a));
    // Unlike the toolbar, this list puts screenshot before the control tools, offers lock instead
    // of Ctrl Alt Del and link, and places record after actions.
    out.push_back(screenshotTool(l, a));
    if (s.canControl) out.push_back(privacyTool(l, s, a));
    if (s.canControl) out.push_back(tool("lock", PvIcons::lockPerson, l.pick(QStringLiteral("Verrouiller"), QStringLiteral("Lock")), a.lock));
    if (s.canControl) out.push_back(actionsTool(a));
    if (s.recordRight) out.push_back(recordTool(l, s, a));
    // End is always appended last and flagged as danger. The toolbar list has no end tool, because
    // SessionToolbar has its own End button.
    FloatingAction end = tool("end", PvIcons::callEnd, l.pick(QStringLiteral("Terminer la session"), QStringLiteral("End session")), a.end);
    end.danger = true;
    out.push_back(std::move(end));
    return out;
}

}  // namespace pv
