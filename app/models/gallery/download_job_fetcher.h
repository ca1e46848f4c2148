/*
 * Declares a video fetcher backed by a download job that others may hold too. Progress, status and
 * errors are read from the job on demand, so nothing here can go stale.
 */
#pragma once

#include "app/core/files/download_job.h"
#include "app/models/gallery/gallery_video_controller.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace tovik {

// The fetcher over one download of the file service.
class DownloadJobFetcher final : public FileFetcher {
public:
    explicit DownloadJobFetcher(std::shared_ptr<DownloadJob> job);
    ~DownloadJobFetcher() override;

    vexo::Unsubscribe subscribe(std::function<void()> listener) override;
    void setPriority(std::int64_t priority) override;
    void cancel() override;
    FileDownloadStatus status() const override;
    std::optional<QString> error() const override;
    std::int64_t received() const override;
    std::optional<std::int64_t> contentLength() const override;

private:
    std::shared_ptr<DownloadJob> _job;
    // Set by the first cancel, so that an explicit cancel followed by the destructor does not
    // release the hold twice.
    bool _cancelled = false;
};

} // namespace tovik
