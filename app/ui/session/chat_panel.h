#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace pv {

class PvText;
class SessionEngine;

// The session's chat: the messages (this side's on the right on the accent colour, the other side's
// on the left) and a line to write one. The messages live in the engine, so closing and opening the
// panel loses nothing. Main thread only.
class ChatPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatPanel)
public:
    explicit ChatPanel(SessionEngine* engine, QWidget* parent = nullptr);

    QLineEdit* input() const { return input_; }
    // Sends the trimmed text; a text of spaces only sends nothing and stays in the line.
    void send();
    int bubbleCount() const { return shown_; }

private:
    void refresh();
    void scrollToEnd();

    QPointer<SessionEngine> engine_;
    PvText* title_;
    QScrollArea* scroll_;
    QVBoxLayout* messages_;
    QLineEdit* input_;
    int shown_ = 0;
};

}  // namespace pv
