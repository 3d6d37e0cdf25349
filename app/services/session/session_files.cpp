// File transfer of a session: the service on the "files" channel, made once the channel and the key
// exist, and gone with the clean-up so that no transfer outlives the session.
#include "app/services/files/file_transfer_service.h"
#include "app/services/session/session_engine.h"

namespace pv {

void SessionEngine::DisposeLater::operator()(FileTransferService* service) const
{
    service->dispose();
    service->deleteLater();
}

void SessionEngine::attachFileTransfer()
{
    if (fileTransfer_ || !files_ || !cipher_ || disposed_ || isFinal(state_.phase)) return;
    // Only the host serves, and only with the files right: a controller never exposes its own disk.
    const bool serving = state_.role == SessionRole::host && state_.hasRight(SessionRight::files);
    // The cipher lives until the clean-up, which disposes the service first.
    fileTransfer_.reset(new FileTransferService(
        serving, files_, [this](ByteView frame) { return cipher_->decrypt(frame); },
        [this](ByteView plaintext) { return cipher_->encrypt(plaintext); },
        [this](std::string text) {
            if (!disposed_) emit sessionEvent(QString::fromStdString(text));
        },
        s_.clock));
    connect(fileTransfer_.get(), &FileTransferService::changed, this, &SessionEngine::notify);
    notify();
}

void SessionEngine::detachFileTransfer()
{
    if (!fileTransfer_) return;
    fileTransfer_->disconnect(this);
    fileTransfer_.reset();
}

}  // namespace pv
