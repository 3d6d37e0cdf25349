#pragma once

#include <QWidget>

#include <chrono>

namespace pv {

class L10n;
struct SessionStats;

// The figures of the picture over the remote view: size and frame rate, bit rate and codec, the
// end-to-end encryption and the session's duration, in a small dark translucent box that lets the
// pointer through.
class StatsOverlay final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatsOverlay)
public:
    explicit StatsOverlay(QWidget* parent = nullptr);

    void setStats(const SessionStats& stats, std::chrono::microseconds elapsed);
    QStringList lines() const { return lines_; }
    QSize sizeHint() const override;

    // The four lines for the language of `l10n`.
    static QStringList linesFor(const L10n& l10n, const SessionStats& stats, std::chrono::microseconds elapsed);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QStringList lines_;
};

}  // namespace pv
