/*
 * Stores, reads and removes secrets through one QtKeychain job per operation. Each method prepares
 * a job, connects its finished signal to the caller's callback and only then starts it, so the
 * answer arrives through the callback and not as a return value. Jobs share nothing but the
 * service name and delete themselves when done. Errors are turned into a readable failure message
 * at the end of each job.
 */
#include "native/vexo/keychain_secret_backend.h"

#include <qt6keychain/keychain.h>

namespace orvane {
namespace {

// Gives known errors a sentence; any other keeps its numeric code so that it can still be told
// apart.
QString describe(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoBackendAvailable:
        return QStringLiteral("no keyring service answered");
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
        return QStringLiteral("the keyring denied access");
    case QKeychain::CouldNotDeleteEntry:
        return QStringLiteral("the keyring could not delete the item");
    default:
        return QStringLiteral("keyring error %1").arg(static_cast<int>(error));
    }
}

// Must run while the job is alive, which holds inside its finished handler. The library's own text
// follows after a colon when there is one.
SecretBackend::Failure failureOf(const QKeychain::Job& job) {
    QString message = describe(job.error());
    if (!job.errorString().isEmpty()) {
        message += QStringLiteral(": ") + job.errorString();
    }
    return {message};
}

// The returned pointer has no owner: the job frees itself after finishing, so callers must start
// it and must not delete it.
template <typename Job> Job* prepare(const QString& service, const QString& key) {
    auto* job = new Job(service);
    job->setAutoDelete(true);
    // Never store secrets in a plain file when the keyring is missing.
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

} // namespace

void KeychainSecretBackend::read(const QString& key, ReadDone done) {
    auto* job = prepare<QKeychain::ReadPasswordJob>(_service, key);
    // The job is also the context object, so the connection ends with it and the captured pointer
    // cannot outlive its target.
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [job, done = std::move(done)](QKeychain::Job*) {
                         switch (job->error()) {
                         case QKeychain::NoError:
                             done(std::optional(job->binaryData()));
                             break;
                         case QKeychain::EntryNotFound:
                             // A missing item is an empty optional and not a failure, so callers
                             // can tell "never stored" from "keyring unavailable".
                             done(std::optional<QByteArray>());
                             break;
                         default:
                             done(failureOf(*job));
                         }
                     });
    job->start();
}

void KeychainSecretBackend::write(const QString& key, const QByteArray& value, Done done) {
    auto* job = prepare<QKeychain::WritePasswordJob>(_service, key);
    // Binary data keeps the bytes as they are, including zeros and sequences that are not valid
    // text.
    job->setBinaryData(value);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [job, done = std::move(done)](QKeychain::Job*) {
                         // An empty optional means success here, unlike in read.
                         done(job->error() == QKeychain::NoError ? std::nullopt
                                                                 : std::optional(failureOf(*job)));
                     });
    job->start();
}

void KeychainSecretBackend::remove(const QString& key, Done done) {
    auto* job = prepare<QKeychain::DeletePasswordJob>(_service, key);
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [job, done = std::move(done)](QKeychain::Job*) {
                         // An item that was already absent counts as removed, so repeating a
                         // removal succeeds.
                         const bool removed = job->error() == QKeychain::NoError ||
                                              job->error() == QKeychain::EntryNotFound;
                         done(removed ? std::nullopt : std::optional(failureOf(*job)));
                     });
    job->start();
}

} // namespace orvane
