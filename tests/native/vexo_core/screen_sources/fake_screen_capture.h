#pragma once

#include "native/vexo_core/screen_sources/screen_source.h"
#include "vexo/src/async/promise.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace orvane::screens::test {

// A capture backend that records its calls and the renders in flight. Renders either finish at
// once or, with `holdRenders`, wait until the test finishes them in the order it likes. Images
// come at the source's own size (as X11 gives them), filled with `colour`.
class FakeScreenCapture final : public ScreenCapturing {
public:
    std::vector<ScreenSource> listing;
    std::optional<std::string> listingError;
    std::set<QString> failing;
    bool holdRenders = false;
    QColor colour = Qt::red;

    int listCalls = 0;
    int inFlight = 0;
    int maxInFlight = 0;
    std::vector<QString> started;
    std::vector<QSize> requestedSizes;
    std::vector<std::pair<QString, vexo::Promise<void>>> held;

    QCoro::Task<std::vector<ScreenSource>> shareableSources() override {
        ++listCalls;
        if (listingError) {
            throw std::runtime_error(*listingError);
        }
        co_return std::vector<ScreenSource>(listing);
    }

    QCoro::Task<QImage> captureImage(ScreenSource source, int width, int height) override {
        started.push_back(source.id);
        requestedSizes.emplace_back(width, height);
        maxInFlight = std::max(maxInFlight, ++inFlight);
        if (holdRenders) {
            vexo::Promise<void> gate;
            held.emplace_back(source.id, gate);
            co_await gate.result();
        }
        --inFlight;
        if (failing.count(source.id)) {
            throw ScreenSourceError(ScreenSourceError::Kind::ThumbnailFailed,
                                    QStringLiteral("window ") + source.id);
        }
        QImage image(source.width > 0 ? static_cast<int>(source.width) : width,
                     source.height > 0 ? static_cast<int>(source.height) : height,
                     QImage::Format_RGB32);
        image.fill(colour);
        co_return image;
    }

    // Lets the held render of `id` finish.
    void finish(const QString& id) {
        for (auto& [heldId, gate] : held) {
            if (heldId == id && !gate.isCompleted()) {
                gate.complete();
                return;
            }
        }
        ADD_FAILURE() << "no held render of " << id.toStdString();
    }
};

// Turns the event loop until `done` holds (renders resume through it); fails after 10 s.
inline bool spinUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline ScreenSource display(const char* id, int width = 1920, int height = 1080) {
    return {ScreenSourceKind::Display,
            id,
            QStringLiteral("Display ") + id,
            std::nullopt,
            width,
            height};
}

inline ScreenSource window(const char* id, const char* title = "Editor",
                           std::optional<QString> application = QStringLiteral("editor"),
                           int width = 800, int height = 600) {
    return {ScreenSourceKind::Window, id, title, std::move(application), width, height};
}

} // namespace orvane::screens::test
