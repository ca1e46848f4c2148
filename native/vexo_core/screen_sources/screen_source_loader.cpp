/*
 * Turns the allowed ids into a list of sources with thumbnails. snapshot lists the sources, picks
 * and normalizes the allowed ones, starts the first few renders and then waits on one promise.
 * From there each finished render starts the next, and the last one completes the promise. The
 * tasks share a RenderRun that they keep alive; its counters have no lock, so the renders must all
 * resume on one thread.
 */
#include "native/vexo_core/screen_sources/screen_source_loader.h"

#include "vexo/src/async/promise.h"

#include <algorithm>

namespace orvane::screens {
namespace {

// The renders of one snapshot: at most `limit` in flight, each finish starting the lowest index
// not yet started, results kept by index so the answer follows the selection order whatever the
// order renders finish in.
struct RenderRun {
    ScreenThumbnailRenderer renderer;
    ScreenThumbnailSize box;
    std::vector<ScreenSource> sources;
    std::vector<std::optional<QByteArray>> slots;
    // Advanced only by startNext, so no source is rendered twice.
    std::size_t nextIndex = 0;
    std::size_t finished = 0;
    vexo::Promise<void> allFinished;
};

QCoro::Task<void> renderOne(std::shared_ptr<RenderRun> run, std::size_t index);

void startNext(const std::shared_ptr<RenderRun>& run) {
    if (run->nextIndex < run->sources.size()) {
        // The task is not kept: it runs to its end on its own and reports through `run`.
        renderOne(run, run->nextIndex++);
    }
}

QCoro::Task<void> renderOne(std::shared_ptr<RenderRun> run, std::size_t index) {
    // Named before it is awaited: g++ 12 destroys temporaries of a co_await expression twice.
    auto rendering = run->renderer.render(run->sources[index], run->box);
    auto png = co_await std::move(rendering);
    run->slots[index] = std::move(png);
    // Renders without an image count too, otherwise the wait in snapshot would never end. With 5
    // sources and a limit of 2, indexes 0 and 1 start, the first to finish starts 2, and the fifth
    // finish completes the promise.
    if (++run->finished == run->sources.size()) {
        run->allFinished.complete();
    } else {
        startNext(run);
    }
}

} // namespace

// The floor of 1 matters: with a limit of 0 no first render would start, and so nothing would ever
// complete the promise.
ScreenSourceLoader::ScreenSourceLoader(std::shared_ptr<ScreenCapturing> capture,
                                       int maxConcurrentRenders)
    : _capture(std::move(capture)), _maxConcurrentRenders(std::max(1, maxConcurrentRenders)) {}

QCoro::Task<std::vector<ScreenSourceSnapshotItem>>
ScreenSourceLoader::snapshot(QSet<QString> allowedDisplayIds, QSet<QString> allowedWindowIds,
                             std::int64_t thumbnailWidth, std::int64_t thumbnailHeight) const {
    if (allowedDisplayIds.isEmpty() && allowedWindowIds.isEmpty()) {
        co_return {};
    }
    const std::shared_ptr<ScreenCapturing> capture = _capture;
    std::vector<ScreenSource> listed;
    // Whatever kind the backend throws, the caller sees EnumerationFailed with the original text.
    // The derived type has to be caught first, or the general handler would take it.
    try {
        auto listing = capture->shareableSources();
        listed = co_await std::move(listing);
    } catch (const ScreenSourceError& error) {
        throw ScreenSourceError(ScreenSourceError::Kind::EnumerationFailed, error.text());
    } catch (const std::exception& error) {
        throw ScreenSourceError(ScreenSourceError::Kind::EnumerationFailed,
                                QString::fromUtf8(error.what()));
    }

    auto run = std::make_shared<RenderRun>(
        RenderRun{ScreenThumbnailRenderer(capture), {thumbnailWidth, thumbnailHeight}});
    // Two passes put displays first even if the listing mixes the kinds, and keep a display and a
    // window with the same id apart.
    for (const ScreenSourceKind kind : {ScreenSourceKind::Display, ScreenSourceKind::Window}) {
        const QSet<QString>& allowed =
            kind == ScreenSourceKind::Display ? allowedDisplayIds : allowedWindowIds;
        for (const ScreenSource& source : listed) {
            if (source.kind == kind && allowed.contains(source.id)) {
                run->sources.push_back(ScreenSourceNormalizer::normalize(
                    source.kind, source.id, source.title, source.applicationName, source.width,
                    source.height));
            }
        }
    }
    // With no sources no render would finish, so the wait below must not be reached.
    if (run->sources.empty()) {
        co_return {};
    }

    // Sized before the first start because each render writes its slot by index and may finish
    // before startNext returns.
    run->slots.resize(run->sources.size());
    const std::size_t first =
        std::min(run->sources.size(), static_cast<std::size_t>(maxConcurrentRenders()));
    for (std::size_t i = 0; i < first; ++i) {
        startNext(run);
    }
    auto allFinished = run->allFinished.result();
    co_await std::move(allFinished);

    // One image is enough to succeed: with 1 of 3 rendered, all 3 items are returned, two of them
    // without a thumbnail.
    if (std::none_of(run->slots.begin(), run->slots.end(),
                     [](const auto& png) { return png.has_value(); })) {
        throw ScreenSourceError(ScreenSourceError::Kind::ThumbnailFailed,
                                QString::number(run->sources.size()) +
                                    QStringLiteral(" source(s) failed to render"));
    }
    std::vector<ScreenSourceSnapshotItem> items;
    items.reserve(run->sources.size());
    for (std::size_t i = 0; i < run->sources.size(); ++i) {
        items.push_back({run->sources[i], std::move(run->slots[i])});
    }
    co_return items;
}

} // namespace orvane::screens
