#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "app/models/remote_file_entry.h"

#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace pv {

class Clock;
class FileChooser;
class FileTransferService;
class PvButton;
class PvText;
class SessionEngine;
class TransferList;

// The host's files seen from the controller: the folder shown (the roots at first), its entries with
// a download button per file, a way up and a refresh, "Send a file" through the local file chooser,
// and the latest transfers. Without the session's file service it shows its header with sending
// disabled and lists nothing. Main thread only; the clock and chooser outlive it.
class FilesPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FilesPanel)
public:
    FilesPanel(SessionEngine* engine, Clock& clock, FileChooser* chooser, QWidget* parent = nullptr);
    ~FilesPanel() override;

    const std::string& currentPath() const { return currentPath_; }
    const std::vector<RemoteFileEntry>& entries() const { return entries_; }
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    TransferList* transfers() const { return transfers_; }

    QCoro::Task<> load(std::string path);
    QCoro::Task<> download(RemoteFileEntry entry);
    QCoro::Task<> upload(QString localPath);
    QCoro::Task<> upload(QString localPath, std::string remoteFolder);
    // Uploads local files into the host's Downloads folder (its home when it has none): files dropped
    // on the remote picture.
    QCoro::Task<> uploadToDownloads(QStringList localPaths);
    // Asks the chooser for a file and uploads it.
    QCoro::Task<> chooseAndUpload();
    void goUp();
    void refresh();
    // Where an upload goes now: the folder shown, at the roots the first folder listed ("C:\" when none).
    std::string uploadTarget() const;

private:
    FileTransferService* service() const;
    void rebuild();
    void showError(const std::exception& e);

    QPointer<SessionEngine> engine_;
    Clock& clock_;
    FileChooser* chooser_;
    std::string currentPath_;
    std::vector<RemoteFileEntry> entries_;
    bool busy_ = false;
    std::optional<QString> error_;
    PvButton* send_;
    PvButton* up_;
    PvText* path_;
    QWidget* listHost_;
    QVBoxLayout* list_;
    QWidget* transfersBox_;
    TransferList* transfers_;
    QPointer<FileTransferService> watched_;
};

}  // namespace pv
