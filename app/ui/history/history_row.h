#pragma once

#include <QWidget>

#include "app/models/session_record.h"

#include <cstdint>

namespace pv {

class L10n;

// One finished session: direction arrow, who, when, direction and transport badges, and the
// duration in minutes rounded up.
class HistoryRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryRow)
public:
    explicit HistoryRow(SessionRecord record, QWidget* parent = nullptr);
    const SessionRecord& record() const { return record_; }

    // "Ann, 123 456 789" or the formatted ID alone.
    static QString title(const SessionRecord& record);
    // 0 s → "0 min"; 1 to 60 s → "1 min"; 61 s → "2 min".
    static QString minutes(std::int64_t seconds);

private:
    SessionRecord record_;
};

}  // namespace pv
