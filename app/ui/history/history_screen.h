#pragma once

#include <QWidget>

class QVBoxLayout;

namespace pv {

class AppController;
class PvButton;
class PvCard;
class PvEmpty;

// The shell's history destination: the finished sessions, newest first as the controller keeps them,
// and Clear history. Watches the controller. Main thread only; the controller outlives it.
class HistoryScreen final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryScreen)
public:
    explicit HistoryScreen(AppController& controller, QWidget* parent = nullptr);
    int rowCount() const { return rows_; }
    PvButton* clearButton() const { return clear_; }

private:
    void refresh();

    AppController& c_;
    PvButton* clear_;
    PvEmpty* empty_;
    PvCard* card_;
    QVBoxLayout* list_;
    int rows_ = 0;
    std::size_t shownRevision_ = static_cast<std::size_t>(-1);
};

}  // namespace pv
