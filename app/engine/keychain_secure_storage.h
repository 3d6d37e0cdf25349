#pragma once

#include "app/engine/secure_storage.h"

#include <QString>

namespace pv {

// Secure storage in the user's credential store through QtKeychain (the Secret Service on Linux,
// the Credential Manager on Windows), one entry per key under the service name. The store runs its
// jobs one after another: a call that hangs (a prompt nobody answers) holds up the later ones, which
// then time out each on their own limit.
class KeychainSecureStorage final : public SecureStorage {
public:
    explicit KeychainSecureStorage(Clock& clock, QString service = QStringLiteral("peraview"),
                                   std::chrono::milliseconds limit = defaultLimit);

protected:
    QCoro::Task<SecureStorageResult> readEntry(std::string key) override;
    QCoro::Task<SecureStorageResult> writeEntry(std::string key, std::string value) override;
    QCoro::Task<SecureStorageResult> deleteEntry(std::string key) override;

private:
    QString service_;
};

}  // namespace pv
