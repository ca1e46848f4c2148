/*
 * Stands in for a download and a video player, with public fields that a test sets and counters
 * and call lists that it reads afterwards. Nothing happens by itself: the test writes a new value,
 * then calls move() or changed() so that the code being tested looks again. The player's
 * coroutines finish without suspending once they run, so delays have to come from whoever hands
 * out the player. Each fake keeps a single listener.
 */
#pragma once

// A download and a player that the gallery's video tests drive by hand.

#include "app/models/gallery/gallery_video_controller.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tovik::test {

class FakeFetcher final : public FileFetcher {
public:
    // The starting priority is the first entry, so the list shows the full history: 50 raised to
    // 100 reads {50, 100}.
    explicit FakeFetcher(std::int64_t priority) : priorities{priority} {}

    vexo::Unsubscribe subscribe(std::function<void()> listener) override {
        // Counts live subscriptions, so zero after a detach shows that the listener was given
        // back. The returned function captures this fake, which must still exist when it is
        // called.
        ++subscriptions;
        this->listener = std::move(listener);
        return [this] {
            this->listener = nullptr;
            --subscriptions;
        };
    }
    void setPriority(std::int64_t priority) override { priorities.push_back(priority); }
    void cancel() override { ++cancels; }
    FileDownloadStatus status() const override { return state; }
    std::optional<QString> error() const override { return failure; }
    std::int64_t received() const override { return bytes; }
    std::optional<std::int64_t> contentLength() const override { return length; }

    // Stores the status before calling the listener, which may read status() during the call.
    // Passing the current status again is a plain notification, useful after bytes or length were
    // changed.
    void move(FileDownloadStatus next) {
        state = next;
        if (listener) {
            listener();
        }
    }

    std::vector<std::int64_t> priorities;
    std::function<void()> listener;
    int subscriptions = 0;
    int cancels = 0;
    FileDownloadStatus state = FileDownloadStatus::downloading;
    std::optional<QString> failure;
    std::int64_t bytes = 0;
    std::optional<std::int64_t> length;
};

class FakePlayer final : public InnerVideoPlayer {
public:
    QCoro::Task<void> initialize() override {
        // Calls are logged as text in order, so a test can check both arguments and sequence. The
        // state changes before listeners are told, or they would read the old value.
        calls.push_back(QStringLiteral("initialize"));
        initialized = true;
        changed();
        co_return;
    }
    QCoro::Task<void> play() override {
        calls.push_back(QStringLiteral("play"));
        playing = true;
        changed();
        co_return;
    }
    QCoro::Task<void> pause() override {
        calls.push_back(QStringLiteral("pause"));
        playing = false;
        changed();
        co_return;
    }
    QCoro::Task<void> seekTo(VideoMillis at) override {
        calls.push_back(QStringLiteral("seek %1").arg(at.count()));
        co_return;
    }
    QCoro::Task<void> setVolume(double volume) override {
        calls.push_back(QStringLiteral("volume %1").arg(volume));
        co_return;
    }
    QCoro::Task<void> setLooping(bool looping) override {
        // A bool is written as a number, so true gives "looping 1".
        calls.push_back(QStringLiteral("looping %1").arg(looping));
        co_return;
    }
    QCoro::Task<void> setPlaybackSpeed(double speed) override {
        calls.push_back(QStringLiteral("speed %1").arg(speed));
        co_return;
    }
    vexo::Unsubscribe listen(std::function<void()> listener) override {
        _listener = std::move(listener);
        return [this] { _listener = nullptr; };
    }
    QCoro::Task<void> tearDown() override {
        // A count rather than a flag, so that a second teardown would show.
        ++tornDown;
        co_return;
    }
    // A view filled with `frameColor`, standing for the player's frames.
    QWidget* buildView(QWidget* parent) override {
        auto* view = new QWidget(parent);
        view->setAutoFillBackground(true);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, frameColor);
        view->setPalette(palette);
        ++views;
        return view;
    }
    bool isInitialized() const override { return initialized; }
    bool isPlaying() const override { return playing; }
    bool hasError() const override { return errorText.has_value(); }
    std::optional<QString> errorDescription() const override { return errorText; }
    VideoMillis position() const override { return at; }
    VideoMillis duration() const override { return length; }
    std::vector<GalleryDurationRange> buffered() const override { return {}; }
    double aspectRatio() const override { return 16.0 / 9; }

    // Call this after setting a public field such as at or errorText, since writing the field
    // tells nobody.
    void changed() {
        if (_listener) {
            _listener();
        }
    }
    bool listened() const { return static_cast<bool>(_listener); }

    std::vector<QString> calls;
    bool initialized = false;
    bool playing = false;
    int tornDown = 0;
    int views = 0;
    QColor frameColor = QColor(40, 160, 90);
    // A value that is present counts as an error even when its text is empty.
    std::optional<QString> errorText;
    VideoMillis at{0};
    VideoMillis length{10'000};

private:
    std::function<void()> _listener;
};

} // namespace tovik::test
