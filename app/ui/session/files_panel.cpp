/*
 * Browses the remote side's folders through the engine's file-transfer service and starts
 * downloads and uploads from them, with the running transfers listed underneath. The listing state
 * (currentPath_, entries_, busy_, error_) is drawn only by rebuild(), which discards and recreates
 * every row; load() sets busy, rebuilds, awaits the listing and rebuilds again. The service is
 * fetched from the engine each time, and watch() moves the signal connection and the transfer list
 * to a new service when the engine's changes. Each coroutine keeps QPointer guards because the
 * panel or the service can be gone after any await; transfer failures appear as snack messages,
 * listing failures inside the list.
 */
#include "app/ui/session/files_panel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/engine/file_chooser.h"
#include "app/l10n/l10n_binding.h"
#include "app/services/files/file_transfer_error.h"
#include "app/services/files/file_transfer_service.h"
#include "app/services/session/session_engine.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"
#include "app/ui/session/remote_paths.h"
#include "app/ui/session/transfer_list.h"
#include "app/ui/widgets/pv_button.h"
#include "app/ui/widgets/pv_formatters.h"
#include "app/ui/widgets/pv_icon.h"
#include "app/ui/widgets/pv_snack_host.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {
namespace {

// One entry of the listing; a folder row opens on click.
class EntryRow final : public QWidget {
public:
    EntryRow(const RemoteFileEntry& entry, std::function<void()> open, std::function<void()> download, QWidget* parent)
        : QWidget(parent), open_(std::move(open))
    {
        setObjectName(QStringLiteral("fileEntry"));
        setAccessibleName(QString::fromStdString(entry.name));
        // Only a folder row gets the pointer cursor and an open action; a file row gets its size
        // and a download button instead.
        if (entry.dir) setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 4);
        row->setSpacing(10);
        auto* icon = new PvIcon(entry.dir ? PvIcons::folder : PvIcons::insertDriveFile, 20, this);
        if (entry.dir) icon->setColor(PvColors::brand);
        row->addWidget(icon);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto* name = new PvText(QString::fromStdString(entry.name), PvTypography::bodyMedium(), this);
        name->setElide(true);
        texts->addWidget(name);
        if (!entry.dir) texts->addWidget(new PvText(bytesLabel(entry.size), PvTypography::bodySmall(), this));
        row->addLayout(texts, 1);
        if (!entry.dir) {
            auto* button = new PvButton(PvButton::Variant::text, {}, std::move(download), this);
            button->setObjectName(QStringLiteral("downloadButton"));
            button->setIconCode(PvIcons::download);
            button->setCompact(true);
            onLanguageChange(button, [button] {
                button->setToolTip(tr2(button, "Télécharger", "Download"));
                button->setAccessibleName(button->toolTip());
            });
            row->addWidget(button);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Opening needs the left button released inside the row, so dragging off it cancels.
        if (open_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) open_();
    }

private:
    std::function<void()> open_;
};

// A 1-pixel line in the theme's border colour.
class Divider final : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), pv(this).border);
    }
};

}  // namespace

FilesPanel::FilesPanel(SessionEngine* engine, Clock& clock, FileChooser* chooser, QWidget* parent)
    : QWidget(parent), engine_(engine), clock_(clock), chooser_(chooser)
{
    setObjectName(QStringLiteral("filesPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    auto* title = new PvText({}, PvTypography::titleMedium(), this);
    header->addWidget(title, 1);
    // send_ and up_ start with no action; rebuild() gives them one when it applies.
    send_ = new PvButton(PvButton::Variant::text, {}, {}, this);
    send_->setObjectName(QStringLiteral("sendFileButton"));
    send_->setIconCode(PvIcons::upload);
    header->addWidget(send_);
    column->addLayout(header);

    auto* pathRow = new QHBoxLayout();
    pathRow->setSpacing(4);
    up_ = new PvButton(PvButton::Variant::text, {}, {}, this);
    up_->setObjectName(QStringLiteral("upButton"));
    up_->setIconCode(PvIcons::arrowUpward);
    up_->setCompact(true);
    pathRow->addWidget(up_);
    path_ = new PvText({}, PvTypography::labelMedium(), this);
    path_->setObjectName(QStringLiteral("filesPath"));
    path_->setElide(true);
    pathRow->addWidget(path_, 1);
    auto* reload = new PvButton(PvButton::Variant::text, {}, [this] { refresh(); }, this);
    reload->setObjectName(QStringLiteral("refreshButton"));
    reload->setIconCode(PvIcons::refresh);
    reload->setCompact(true);
    pathRow->addWidget(reload);
    column->addLayout(pathRow);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    listHost_ = new QWidget();
    list_ = new QVBoxLayout(listHost_);
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(0);
    scroll->setWidget(listHost_);
    column->addWidget(scroll, 1);

    transfersBox_ = new QWidget(this);
    auto* transfersColumn = new QVBoxLayout(transfersBox_);
    transfersColumn->setContentsMargins(0, 6, 0, 0);
    transfersColumn->setSpacing(6);
    transfersColumn->addWidget(new Divider(transfersBox_));
    auto* heading = new PvText({}, PvTypography::titleSmall(), transfersBox_);
    transfersColumn->addWidget(heading);
    transfers_ = new TransferList(clock_, transfersBox_);
    transfersColumn->addWidget(transfers_);
    column->addWidget(transfersBox_);

    // Each language change also rebuilds, since the path label and row tooltips are translated
    // there.
    onLanguageChange(this, [this, title, heading] {
        title->setText(tr2(this, "Fichiers", "Files"));
        send_->setLabel(tr2(this, "Envoyer un fichier", "Send a file"));
        heading->setText(tr2(this, "Transferts", "Transfers"));
        rebuild();
    });

    auto watch = [this] {
        FileTransferService* s = service();
        // Nothing happens while the engine reports the same service; otherwise the old one's
        // signals are dropped before the new one is watched.
        if (s == watched_) return;
        if (watched_) disconnect(watched_, nullptr, this, nullptr);
        watched_ = s;
        transfers_->setService(s);
        if (s) connect(s, &FileTransferService::changed, this, &FilesPanel::rebuild);
        rebuild();
    };
    if (engine_) {
        connect(engine_, &SessionEngine::changed, this, [this, watch] {
            // first is true only when there was no service before this change and there is one
            // now; that is when the root listing is loaded.
            const bool first = !watched_ && service();
            watch();
            if (first) load({});
        });
    }
    watch();
    // With no service yet, load() returns at once; if a service appears later, the engine-change
    // handler above performs this first listing.
    load({});
}

FilesPanel::~FilesPanel() = default;

// A null engine means no service, and every action that needs one does nothing.
FileTransferService* FilesPanel::service() const { return engine_ ? engine_->files() : nullptr; }

std::string FilesPanel::uploadTarget() const
{
    // Outside the root the current folder is the target; at the root, the first folder entry
    // listed, else the fixed fallback path.
    if (!currentPath_.empty()) return currentPath_;
    for (const auto& e : entries_)
        if (e.dir) return e.name;
    return "C:\\";
}

void FilesPanel::goUp()
{
    // At the root there is no parent and the button does nothing.
    if (!currentPath_.empty()) load(remote_paths::parent(currentPath_));
}

void FilesPanel::refresh() { load(currentPath_); }

// The path is taken by value because the coroutine runs on after the caller returns.
QCoro::Task<> FilesPanel::load(std::string path)
{
    QPointer<FilesPanel> self(this);
    QPointer<FileTransferService> s = service();
    if (!s) co_return;
    busy_ = true;
    error_.reset();
    rebuild();
    try {
        auto listing = s->listRemote(path);
        std::vector<RemoteFileEntry> items = co_await std::move(listing);
        // currentPath_ changes only on a successful listing, so a failed folder open keeps the old
        // path and shows the error instead.
        if (!self) co_return;
        currentPath_ = path;
        entries_ = std::move(items);
    } catch (const std::exception& e) {
        if (!self) co_return;
        error_ = QString::fromUtf8(e.what());
    }
    // Reached after a success or a caught error, so the spinner gives way to the entries or the
    // message.
    busy_ = false;
    rebuild();
}

void FilesPanel::showError(const std::exception& e)
{
    // A file over the service's size limit gets its own message; any other error shows its text
    // after a prefix.
    if (dynamic_cast<const FileTooLargeError*>(&e))
        showPvSnack(this, tr2(this, "Fichier supérieur à 4 Go", "File larger than 4 GB"));
    else
        showPvSnack(this, tr2(this, "Erreur de session : ", "Session error: ") + QString::fromUtf8(e.what()));
}

QCoro::Task<> FilesPanel::download(RemoteFileEntry entry)
{
    QPointer<FilesPanel> self(this);
    QPointer<FileTransferService> s = service();
    if (!s) co_return;
    // The remote path is built from the folder shown when the download starts.
    const std::string remote = remote_paths::join(currentPath_, entry.name);
    try {
        // A negative size is clamped to 0 before the unsigned cast; for example -1 becomes 0.
        auto started = s->download(remote, static_cast<std::uint64_t>(std::max<std::int64_t>(entry.size, 0)));
        co_await std::move(started);
    } catch (const std::exception& e) {
        if (self) showError(e);
    }
}

// The target folder is computed now, before any await.
QCoro::Task<> FilesPanel::upload(QString localPath) { return upload(std::move(localPath), uploadTarget()); }

QCoro::Task<> FilesPanel::upload(QString localPath, std::string remoteFolder)
{
    QPointer<FilesPanel> self(this);
    QPointer<FileTransferService> s = service();
    // An empty local path uploads nothing.
    if (!s || localPath.isEmpty()) co_return;
    try {
        auto started = s->upload(localPath.toStdString(), remoteFolder);
        co_await std::move(started);
    } catch (const std::exception& e) {
        if (self) showError(e);
    }
}

QCoro::Task<> FilesPanel::uploadToDownloads(QStringList localPaths)
{
    QPointer<FilesPanel> self(this);
    QPointer<FileTransferService> s = service();
    if (!s || localPaths.isEmpty()) co_return;
    std::string folder;
    try {
        // The host's first root is its home; its Downloads folder is found by name there.
        auto listingRoots = s->listRemote("");
        const std::vector<RemoteFileEntry> roots = co_await std::move(listingRoots);
        // Throwing here sends the case to the catch below, which reports it like a transfer error.
        if (!self || !s || roots.empty() || !roots.front().dir) throw FileTransferError("no folder on the host");
        const std::string home = roots.front().name;
        auto listingHome = s->listRemote(home);
        const std::vector<RemoteFileEntry> inHome = co_await std::move(listingHome);
        if (!self || !s) co_return;
        folder = home;
        // Matched case-insensitively, so "downloads" also counts; with no match the files go to
        // the home folder itself, and with several the last one listed wins.
        for (const RemoteFileEntry& e : inHome)
            if (e.dir && QString::fromStdString(e.name).compare(QStringLiteral("Downloads"), Qt::CaseInsensitive) == 0)
                folder = remote_paths::join(home, e.name);
    } catch (const std::exception& e) {
        if (self) showError(e);
        co_return;
    }
    // Files go up one after another; each upload catches its own failure, so one error does not
    // stop the rest.
    for (const QString& path : localPaths) {
        if (!self) co_return;
        auto uploading = upload(path, folder);
        co_await std::move(uploading);
    }
}

QCoro::Task<> FilesPanel::chooseAndUpload()
{
    QPointer<FilesPanel> self(this);
    if (!chooser_ || !service()) co_return;
    auto choosing = chooser_->openFile(this, tr2(this, "Envoyer un fichier", "Send a file"));
    const std::optional<QString> chosen = co_await std::move(choosing);
    // A cancelled or empty choice uploads nothing.
    if (!self || !chosen || chosen->isEmpty()) co_return;
    auto uploading = upload(*chosen);
    co_await std::move(uploading);
}

void FilesPanel::rebuild()
{
    const bool hasService = service() != nullptr;
    // Sending is offered only with both a service and a file chooser.
    send_->setOnPressed(hasService && chooser_ ? std::function<void()>([this] { chooseAndUpload(); })
                                               : std::function<void()>());
    up_->setOnPressed(currentPath_.empty() ? std::function<void()>() : std::function<void()>([this] { goUp(); }));
    path_->setText(currentPath_.empty() ? tr2(this, "Appareil distant", "Remote device")
                                        : QString::fromStdString(currentPath_));
    // The transfers box shows only when the service has at least one transfer.
    transfersBox_->setVisible(hasService && !service()->transfers().empty());

    // Every item goes, stretch and spacing included; widgets are deleted later because this can
    // run from inside a row's own click handler.
    while (QLayoutItem* item = list_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    if (!hasService) {
        list_->addStretch(1);
        return;
    }
    if (busy_) {
        auto* spinner = new QProgressBar(listHost_);
        // A 0–0 range makes the bar indeterminate.
        spinner->setRange(0, 0);
        spinner->setTextVisible(false);
        spinner->setFixedSize(120, 4);
        list_->addSpacing(24);
        list_->addWidget(spinner, 0, Qt::AlignHCenter);
    } else if (error_) {
        auto* row = new QHBoxLayout();
        auto* icon = new PvIcon(PvIcons::errorOutline, 18, listHost_);
        icon->setColor(PvColors::danger);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* text = new PvText(*error_, PvTypography::bodySmall(), listHost_);
        text->setObjectName(QStringLiteral("filesError"));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        list_->addLayout(row);
    } else {
        for (const RemoteFileEntry& entry : entries_) {
            std::function<void()> open;
            // A folder click joins the name to currentPath_ as it is at click time.
            if (entry.dir) open = [this, name = entry.name] { load(remote_paths::join(currentPath_, name)); };
            // The entry is copied into the download callback so it stays valid after entries_ is
            // replaced.
            list_->addWidget(new EntryRow(entry, std::move(open), [this, entry] { download(entry); }, listHost_));
        }
    }
    // The final stretch keeps the rows packed at the top.
    list_->addStretch(1);
}

}  // namespace pv
