#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "app/models/connection_log_entry.h"

#include <vector>

class QVBoxLayout;

namespace pv {

class AppController;
class PvCard;
class PvText;

// The settings' "Connection log" card: the 25 newest entries of the local log, newest first, in a
// list at most 220 pixels high. Loaded again when shown and on every controller change while shown.
class ConnectionLogCard final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConnectionLogCard)
public:
    static constexpr int shownEntries = 25;

    explicit ConnectionLogCard(AppController& controller, QWidget* parent = nullptr);

    int rowCountForTests() const { return static_cast<int>(entries_.size()); }
    QString rowTextForTests(int index) const;

protected:
    void showEvent(QShowEvent* e) override;

private:
    QCoro::Task<> reload();
    void rebuild();

    AppController& c_;
    PvCard* card_;
    PvText* empty_;
    QWidget* list_;
    QVBoxLayout* rows_;
    std::vector<ConnectionLogEntry> entries_;
    bool loading_ = false;
    bool again_ = false;
};

}  // namespace pv
