#pragma once

#include "native/vexo/video_export/video_export_engine.h"

#include <QFile>
#include <QString>

#include <memory>
#include <vector>

namespace tovik::test {

// Video exports that wait for the test: each goes on until it is cancelled, finished as a copy of
// its source, or begun on a real exporter. Main thread only.
class HeldVideoExports final : public orvane::VideoExportEngine {
public:
    struct Job final : orvane::VideoExportJob {
        orvane::VideoExportRequest request;
        orvane::VideoExportListener listener;
        bool cancelled = false;
        bool ended = false;
        // The real export once the job is begun.
        std::shared_ptr<orvane::VideoExportJob> running;

        void cancel() override {
            if (running) {
                running->cancel();
                return;
            }
            if (ended) {
                return;
            }
            cancelled = true;
            ended = true;
            listener.failed(QStringLiteral("cancelled"), QStringLiteral("export cancelled"));
        }
        // Ends well, the output a copy of the source.
        void finish(const orvane::VideoExportDone& done = {}) {
            ended = true;
            QFile::copy(request.path, request.outPath);
            listener.done(done);
        }
        // Ends in a failure of the exporter's own.
        void fail() {
            ended = true;
            listener.failed(QStringLiteral("export_failed"), QStringLiteral("writer failed"));
        }
        // From now on the export runs on `engine`.
        void begin(orvane::VideoExportEngine& engine) {
            ended = true;
            running = engine.start(request, listener);
        }
    };

    std::shared_ptr<orvane::VideoExportJob> start(const orvane::VideoExportRequest& request,
                                                  orvane::VideoExportListener listener) override {
        auto job = std::make_shared<Job>();
        job->request = request;
        job->listener = std::move(listener);
        jobs.push_back(job);
        return job;
    }

    std::vector<std::shared_ptr<Job>> jobs;
};

} // namespace tovik::test
