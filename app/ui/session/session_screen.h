#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "app/ui/session/dock_snapper.h"

#include <optional>
#include <string>

class QStackedWidget;

namespace pv {

class AppController;
class ChatPanel;
class Clock;
class FilesPanel;
class FloatingSessionTools;
class PvBadge;
class PvGhostButton;
class PvIcon;
class PvPrimaryButton;
class PvSnackHost;
class PvText;
class RemoteView;
class SessionEngine;
class SessionToolbar;
class StatsOverlay;
struct SessionToolState;

// The full-window screen of one outgoing session, from the request to the end view: the toolbar
// (status, tools, End), the body by phase (connecting, the live remote view with its overlays, or the
// end view with Close), and the files or chat panel at the right, or the floating tools when the
// setting asks for them. It watches the engine and never owns it; only ending (End, Cancel, a close
// request while live) ends the session. Main thread only; controller and clock outlive it.
class SessionScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SessionScreen)
public:
    enum class Panel { none, files, chat };
    static constexpr int narrowWidth = 900;

    SessionScreen(AppController& controller, SessionEngine* engine, Clock& clock, QWidget* parent = nullptr);
    ~SessionScreen() override;

    SessionEngine* engine() const { return engine_; }
    bool isNarrow() const { return width() < narrowWidth; }
    Panel openPanel() const { return panel_; }
    void togglePanel(Panel panel);
    int panelWidth() const;

    SessionToolbar* toolbar() const { return toolbar_; }
    RemoteView* remoteView() const { return view_; }
    FilesPanel* filesPanel() const;
    ChatPanel* chatPanel() const;
    FloatingSessionTools* floatingTools() const { return floating_; }
    // The centred text of the connecting or end view, the end view's duration line, the badge over
    // the picture ("" when none).
    QString bodyText() const;
    QString durationText() const;
    QString warningText() const;
    bool fingerprintShown() const { return fingerprintShown_; }

    // End, the floating End and Cancel: ends the session, then forgets it and closes the screen.
    QCoro::Task<> endSession();
    // A close request from outside (system back): ends the session first unless it is over.
    void requestClose();
    // Close on the end view: forgets the session and closes the screen.
    void close();
    // Uploads local files dropped on the picture into the host's Downloads folder.
    void dropFiles(const QStringList& paths);

signals:
    // The screen asks its stack to take it away.
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void rebuild();
    void rebuildTools(const SessionToolState& state);
    void placeOverlays();
    void ensureLiveView();
    void setSidePanel(Panel panel);
    void onEvent(const QString& event);
    void onScreenshot(const QByteArray& png);
    void showFingerprint();
    void snack(const QString& text);
    QCoro::Task<> chooseScreen();
    QCoro::Task<> chooseQuality();
    QCoro::Task<> chooseAction();
    QCoro::Task<> toggleMicrophone();
    QCoro::Task<> toggleCamera();
    QCoro::Task<> toggleRecording();
    QCoro::Task<> linkToAccount();
    void openFilesDialog();
    void setFloatingChat(bool open);
    // Where screenshots and recordings go: Pictures (screenshots), else Downloads, else Documents.
    static QString outputFolder(bool picture);

    AppController& c_;
    QPointer<SessionEngine> engine_;
    Clock& clock_;
    Panel panel_ = Panel::none;
    bool connectedOnce_ = false;
    bool fingerprintShown_ = false;
    bool floatingChatOpen_ = false;
    bool recording_ = false;
    bool closing_ = false;
    std::optional<DockPosition> dock_;

    SessionToolbar* toolbar_;
    QStackedWidget* body_;
    QWidget* waiting_;
    PvText* waitingText_;
    PvGhostButton* cancel_;
    QWidget* live_;
    PvSnackHost* liveSnacks_;
    RemoteView* view_ = nullptr;
    PvBadge* warning_;
    PvBadge* recordingBadge_;
    StatsOverlay* stats_;
    FloatingSessionTools* floating_ = nullptr;
    QWidget* ended_;
    PvIcon* endIcon_;
    PvText* endText_;
    PvText* endDuration_;
    PvPrimaryButton* closeButton_;
    QWidget* side_;
    QPointer<QWidget> sideContent_;
};

}  // namespace pv
