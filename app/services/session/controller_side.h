#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <qcoro/qcorotask.h>
#include <QObject>

#include "app/engine/completion.h"
#include "app/models/session_right.h"
#include "app/protocol/answer_message.h"
#include "app/protocol/error_message.h"
#include "app/services/native/input_injector.h"
#include "app/services/session/quality_mode.h"
#include "app/services/session/screenshot_parts.h"
#include "app/services/session/session_side.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pv {

class LocalMedia;
class PeerLink;

// The controller's role in a session: the request and the wait for its answer (65 s), the offer, the
// user's input and requests sent while control is allowed, and what the host sends: its platform,
// screens, rights (losing control forces view only), pointer shapes, screenshots (whole or in pieces),
// the clipboard and the link token (waited for while the host's user decides).
//
// Main thread only; owned by the controller's engine with the parts it uses.
class ControllerSide final : public SessionSide {
    Q_DISABLE_COPY_MOVE(ControllerSide)
public:
    static constexpr std::chrono::seconds answerWait{65};  // the host's 60 s plus 5 s of slack
    // The host's user confirms a link within 60 s; the token can come only after that.
    static constexpr std::chrono::seconds linkTokenWait{65};

    ControllerSide(SessionCore& core, ControlChannel& channel, PeerLink& link, LocalMedia& media,
                   QObject* parent = nullptr);

    // See SessionEngine::startAsClient.
    QCoro::Task<> start(std::string authKind, std::string hostId, std::string password,
                        std::vector<SessionRight> rights);
    // Signaling for the pending request: the answer, and an error, which is taken when the answer is
    // still awaited (false: not taken).
    void answerArrived(const AnswerMessage& answer);
    bool errorArrived(const ErrorMessage& error);

    // The user's input and requests (see SessionEngine).
    void mouseMove(double x, double y);
    void mouseButton(MouseButton button, bool down, double x, double y);
    void wheel(double x, double y, double dx, double dy);
    void key(std::int64_t code, std::optional<std::string> text, std::vector<std::string> mods, bool down);
    void keyCombo(const std::string& name);
    void setViewOnly(bool value);
    void requestScreenshot();
    void setQuality(QualityMode mode);
    void selectScreen(std::int64_t index);
    void setPrivacy(bool on);
    QCoro::Task<std::optional<std::string>> requestLinkToken();
    void notifyLinked();

    void controlOpened() override;
    void showRemoteVideo(std::shared_ptr<MediaStream> stream) override;
    bool restartsIce() const override { return true; }
    SessionStatsCalculator::Direction statisticsDirection() const override
    {
        return SessionStatsCalculator::Direction::inbound;
    }
    void abandonWaits() override;
    void stopMedia() override;

protected:
    bool countsUnreadChat() const override { return true; }
    std::string endedByPeerReason() const override { return "ended_by_host"; }

private:
    // What the pending answer wait ends with; neither value: abandoned (engine ended or disposed).
    struct AnswerOutcome {
        std::optional<AnswerMessage> answer;
        std::optional<ErrorMessage> error;
    };

    bool canControl() const;
    QCoro::Task<> offer();
    void onScreens(ControlScreens m);
    void onCursor(ControlCursor m);
    void onRights(ControlRights m);
    void onLinkToken(const ControlLinkToken& m);

    PeerLink& link_;
    LocalMedia& media_;
    ScreenshotParts screenshots_;
    std::optional<Completion<AnswerOutcome>> pendingAnswer_;
    std::optional<Completion<std::optional<std::string>>> pendingLinkToken_;
};

}  // namespace pv
