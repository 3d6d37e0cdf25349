/*
 * Maps the three secure-storage entry operations onto QtKeychain jobs. Each method creates a job
 * for the service name and key. run() starts the job and turns its finished signal into a
 * SecureStorageResult through an outcome function specific to that operation. The caller awaits
 * the returned task until the job finishes.
 */
#include "app/engine/keychain_secure_storage.h"

#include "app/engine/completion.h"

#include <qt6keychain/keychain.h>

namespace pv {
namespace {

// Starts the job and completes with its outcome. The outcome is taken inside the finished signal;
// the job deletes itself afterwards (auto-delete), so nothing here touches it later.
template <typename JobT, typename Outcome>
QCoro::Task<SecureStorageResult> run(JobT* job, Outcome outcome)
{
    Completion<SecureStorageResult> done;
    // The job is also the connection's context, so the connection ends with the job. The lambda
    // holds its own copy of the completion's shared state.
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [done, outcome](QKeychain::Job* j) { done.complete(outcome(static_cast<JobT*>(j))); });
    job->start();
    co_return co_await done;
}

SecureStorageResult failed(const QKeychain::Job* job)
{
    return SecureStorageResult::failure(job->errorString().toStdString());
}

}  // namespace

KeychainSecureStorage::KeychainSecureStorage(Clock& clock, QString service, std::chrono::milliseconds limit)
    : SecureStorage(clock, limit), service_(std::move(service))
{
}

QCoro::Task<SecureStorageResult> KeychainSecureStorage::readEntry(std::string key)
{
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(QString::fromStdString(key));
    return run(job, [](QKeychain::ReadPasswordJob* j) {
        // A missing entry counts as success without text, so reading an unset key is not a
        // failure.
        if (j->error() == QKeychain::EntryNotFound) return SecureStorageResult::success();
        if (j->error() != QKeychain::NoError) return failed(j);
        return SecureStorageResult::success(j->textData().toStdString());
    });
}

QCoro::Task<SecureStorageResult> KeychainSecureStorage::writeEntry(std::string key, std::string value)
{
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(QString::fromStdString(key));
    job->setTextData(QString::fromStdString(value));
    return run(job, [](QKeychain::WritePasswordJob* j) {
        return j->error() == QKeychain::NoError ? SecureStorageResult::success() : failed(j);
    });
}

QCoro::Task<SecureStorageResult> KeychainSecureStorage::deleteEntry(std::string key)
{
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(QString::fromStdString(key));
    return run(job, [](QKeychain::DeletePasswordJob* j) {
        // Deleting an entry that is already absent counts as success, so repeating a delete is
        // harmless.
        const bool gone = j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
        return gone ? SecureStorageResult::success() : failed(j);
    });
}

}  // namespace pv
