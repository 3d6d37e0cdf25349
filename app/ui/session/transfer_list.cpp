/*
 * Shows the transfers of a FileTransferService as rows in a scroll area, each with a direction
 * icon, name, progress text, cancel button and thin bar. The service's changed signal only
 * schedules a refresh, and a single pending timer collapses a burst of changes into one refresh
 * after refreshInterval. Each refresh takes up to `shown` transfers from the end of the service's
 * list, feeds their offsets to the TransferRate, rebuilds the row widgets only when the sequence
 * of IDs differs, and then refills every row. Row buttons cancel through TransferList::cancel,
 * which logs a failure from the service instead of letting it escape.
 */
#include "app/ui/session/transfer_list.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/engine/clock.h"
#include "app/engine/debug_log.h"
#include "app/l10n/l10n_binding.h"
#include "app/services/files/file_transfer_service.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_button.h"
#include "app/ui/widgets/pv_formatters.h"
#include "app/ui/widgets/pv_icon.h"
#include "app/ui/widgets/pv_text.h"

#include <algorithm>

namespace pv {
namespace {

// A 3-pixel bar of done ÷ size.
class ProgressLine final : public QWidget {
public:
    explicit ProgressLine(QWidget* parent) : QWidget(parent) { setFixedHeight(3); }
    void set(qreal fraction, bool failed)
    {
        // Fill runs on every refresh, so an unchanged fraction and failure state skip the repaint.
        if (fraction == fraction_ && failed == failed_) return;
        fraction_ = fraction;
        failed_ = failed;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pv(this).border);
        p.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
        p.setBrush(failed_ ? PvColors::danger : PvColors::brand);
        // The fill width is width times fraction over the border-coloured track; the caller keeps
        // fraction in 0..1, so 0.25 on a 200-pixel bar paints 50 pixels.
        p.drawRoundedRect(QRectF(0, 0, width() * fraction_, height()), 1.5, 1.5);
    }

private:
    qreal fraction_ = 0;
    bool failed_ = false;
};

}  // namespace

// One transfer's line; its ID is fixed at construction and only its contents change through fill.
class TransferList::Row final : public QWidget {
public:
    Row(TransferList* list, const std::string& id, QWidget* parent) : QWidget(parent), id_(id)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 4, 0, 4);
        column->setSpacing(4);
        auto* top = new QHBoxLayout();
        top->setSpacing(8);
        arrow_ = new PvIcon(PvIcons::arrowDownward, 16, this);
        top->addWidget(arrow_);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        name_ = new PvText({}, PvTypography::labelMedium(), this);
        name_->setTone(PvTone::text);
        name_->setElide(true);
        texts->addWidget(name_);
        progress_ = new PvText({}, {PvTypography::inter(11), 0, PvTone::muted}, this);
        progress_->setElide(true);
        texts->addWidget(progress_);
        top->addLayout(texts, 1);
        // The lambda holds the list and the ID, so the button cancels by ID through the list
        // rather than through any transfer object.
        cancel_ = new PvButton(PvButton::Variant::text, {}, [list, id] { list->cancel(id); }, this);
        cancel_->setObjectName(QStringLiteral("cancelTransfer"));
        cancel_->setIconCode(PvIcons::close);
        cancel_->setCompact(true);
        // The accessible name copies the tooltip, so both are set in the same language callback.
        onLanguageChange(cancel_, [this] {
            cancel_->setToolTip(tr2(this, "Annuler", "Cancel"));
            cancel_->setAccessibleName(cancel_->toolTip());
        });
        top->addWidget(cancel_);
        column->addLayout(top);
        bar_ = new ProgressLine(this);
        column->addWidget(bar_);
    }

    // Builds "done / size", then a status suffix: speed and time left while running, or a waiting,
    // failed or cancelled word.
    void fill(const FileTransfer& t, const TransferRate& rate)
    {
        arrow_->setIcon(t.direction == TransferDirection::download ? PvIcons::arrowDownward : PvIcons::arrowUpward);
        name_->setText(QString::fromStdString(t.name));
        QString text = bytesLabel(static_cast<std::int64_t>(t.offset)) + QStringLiteral(" / ") +
                       bytesLabel(static_cast<std::int64_t>(t.size));
        if (t.status == TransferStatus::running) {
            // Speed appears only once TransferRate has samples far enough apart, and time left
            // only when that speed is above zero.
            if (const auto speed = rate.bytesPerSecond(t.id)) {
                text += QStringLiteral(" · ") + bytesLabel(static_cast<std::int64_t>(*speed)) + QStringLiteral("/s");
                if (const auto left = rate.secondsLeft(t.id, t.offset, t.size))
                    text += QStringLiteral(" · ") + durationLabel(std::chrono::seconds(*left));
            }
        } else if (t.status == TransferStatus::pending) {
            text += QStringLiteral(" · ") + tr2(this, "en attente", "waiting");
        } else if (t.status == TransferStatus::failed) {
            text += QStringLiteral(" · ") + tr2(this, "échec", "failed");
        } else if (t.status == TransferStatus::cancelled) {
            text += QStringLiteral(" · ") + tr2(this, "annulé", "cancelled");
        }
        progress_->setText(text);
        // The cancel button is shown only while isActive holds.
        cancel_->setVisible(t.isActive());
        // A zero size gives 0 instead of dividing by zero, and the clamp keeps an offset past the
        // size at a full bar; 3 MB of 12 MB gives 0.25.
        const qreal fraction = t.size == 0 ? 0.0 : std::clamp(static_cast<qreal>(t.offset) / static_cast<qreal>(t.size), 0.0, 1.0);
        bar_->set(fraction, t.status == TransferStatus::failed || t.status == TransferStatus::cancelled);
    }

    const std::string& id() const { return id_; }
    QString progressText() const { return progress_->text(); }

private:
    std::string id_;
    PvIcon* arrow_;
    PvText* name_;
    PvText* progress_;
    PvButton* cancel_;
    ProgressLine* bar_;
};

TransferList::TransferList(Clock& clock, QWidget* parent) : QWidget(parent), clock_(clock)
{
    setObjectName(QStringLiteral("transferList"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(180);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* inner = new QWidget();
    rows_ = new QVBoxLayout(inner);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(2);
    // This stretch stays the last item; refresh inserts each row at count() - 1, just above it, so
    // rows pack at the top.
    rows_->addStretch(1);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
}

TransferList::~TransferList() = default;

void TransferList::setService(FileTransferService* service)
{
    // Setting the same service again does nothing, not even a refresh.
    if (service == service_) return;
    disconnect(subscription_);
    service_ = service;
    if (service_) subscription_ = connect(service_, &FileTransferService::changed, this, &TransferList::scheduleRefresh);
    // Refreshes at once so the rows match the new service, or the list hides when it is null.
    refresh();
}

void TransferList::scheduleRefresh()
{
    // A timer is already pending and its refresh will pick up this change as well.
    if (pending_) return;
    pending_ = clock_.singleShot(refreshInterval, this, [this] {
        // Releasing first leaves pending_ empty during refresh, so a change arriving after this
        // point schedules a new timer; deleteLater because the timer is still running this
        // callback.
        pending_.release()->deleteLater();
        refresh();
    });
}

void TransferList::refresh()
{
    std::vector<FileTransfer> latest;
    if (service_) {
        // Walking backwards takes the last `shown` entries, last first: with 20 transfers, indices
        // 19 down to 12.
        const std::vector<FileTransfer>& all = service_->transfers();
        for (auto it = all.rbegin(); it != all.rend() && static_cast<int>(latest.size()) < shown; ++it)
            latest.push_back(*it);
    }
    const DateTime now = clock_.now();
    // Only the shown transfers are sampled; the rate keeps no new samples for the others.
    for (const FileTransfer& t : latest) rate_.sample(t.id, t.offset, now);
    // Hidden when there is no service or no transfer.
    setVisible(!latest.empty());

    // Rows are rebuilt only when the IDs or their order differ; otherwise the existing widgets are
    // refilled in place.
    bool same = latest.size() == shownRows_.size();
    for (std::size_t i = 0; same && i < latest.size(); ++i) same = shownRows_[i]->id() == latest[i].id;
    if (!same) {
        // deleteLater defers the deletion to the event loop.
        for (Row* r : shownRows_) r->deleteLater();
        shownRows_.clear();
        for (const FileTransfer& t : latest) {
            auto* row = new Row(this, t.id, rows_->parentWidget());
            rows_->insertWidget(rows_->count() - 1, row);
            shownRows_.push_back(row);
        }
    }
    // Here shownRows_ has exactly latest.size() rows, whether they matched or were just rebuilt.
    for (std::size_t i = 0; i < latest.size(); ++i) shownRows_[i]->fill(latest[i], rate_);
}

std::vector<std::string> TransferList::shownIds() const
{
    std::vector<std::string> out;
    for (const Row* r : shownRows_) out.push_back(r->id());
    return out;
}

QString TransferList::progressText(const std::string& id) const
{
    for (const Row* r : shownRows_)
        if (r->id() == id) return r->progressText();
    // An empty string when no shown row has this ID.
    return {};
}

void TransferList::cancel(const std::string& id)
{
    if (!service_) return;
    // An exception from the service is logged and swallowed, so a button click never throws out of
    // its callback.
    try {
        service_->cancel(id);
    } catch (const std::exception& e) {
        debugLog(std::string("files cancel failed: ") + e.what());
    }
}

}  // namespace pv
