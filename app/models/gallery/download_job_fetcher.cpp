/*
 * Adapts a shared download job to the gallery's fetcher interface. Calls pass straight through to
 * the job; the adapter's own work is to give up its hold exactly once, on cancel or on
 * destruction, and to turn the job's stored exception into text.
 */
#include "app/models/gallery/download_job_fetcher.h"

#include <exception>

namespace tovik {
namespace {

// An exception_ptr can be read only by rethrowing it, and it must not be null, which error()
// checks first. Anything not derived from std::exception gives an empty text.
QString textOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
        return {};
    }
}

} // namespace

DownloadJobFetcher::DownloadJobFetcher(std::shared_ptr<DownloadJob> job) : _job(std::move(job)) {}

DownloadJobFetcher::~DownloadJobFetcher() {
    cancel();
}

vexo::Unsubscribe DownloadJobFetcher::subscribe(std::function<void()> listener) {
    return vexo::subscribe(*_job, std::move(listener));
}

void DownloadJobFetcher::setPriority(std::int64_t priority) {
    _job->setPriority(priority);
}

void DownloadJobFetcher::cancel() {
    // The job counts its holders: this fetcher gives up its one hold once.
    if (!_cancelled) {
        _cancelled = true;
        _job->cancel();
    }
}

FileDownloadStatus DownloadJobFetcher::status() const {
    return _job->status();
}

std::optional<QString> DownloadJobFetcher::error() const {
    if (!_job->error()) {
        return std::nullopt;
    }
    const QString text = textOf(_job->error());
    // A failure without text reads as no error here, so status() is what tells whether the
    // download failed.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

std::int64_t DownloadJobFetcher::received() const {
    return _job->received();
}

std::optional<std::int64_t> DownloadJobFetcher::contentLength() const {
    return _job->total();
}

} // namespace tovik
