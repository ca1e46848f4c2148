#pragma once

#include "app/models/stream/stream_controller.h"
#include "app/models/x_scroll.h"
#include "tests/support/fake_time.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tovik::test {

// A section whose view would measure `trueHeight`; with a sender it joins runs.
class FakeStreamSection final : public StreamSection {
public:
    FakeStreamSection(std::int64_t timeMs, double trueHeight,
                      std::optional<std::int64_t> sender = std::nullopt, double estimate = 48)
        : StreamSection(timeMs, estimate), trueHeight(trueHeight), _sender(sender) {}

    std::optional<std::int64_t> run() const override { return _sender; }
    bool sameRun(const StreamSection& other) const override {
        return _sender && other.run() == _sender && other.key() == key();
    }

    double trueHeight;

private:
    std::optional<std::int64_t> _sender;
};

// Builds nothing real: it counts what the stream asks for and answers each section's true height.
class FakeStreamHost final : public StreamLayoutHost {
public:
    explicit FakeStreamHost(StreamController& stream) : _stream(stream) {}

    double layOutSlot(StreamSlot slot, double width) override {
        if (!children.contains(slot) || _widths[slot] != width) {
            ++measures;
        }
        if (children.insert(slot).second) {
            ++builds;
            everBuilt.insert(slot);
        }
        _widths[slot] = width;
        return static_cast<FakeStreamSection&>(_stream.sectionAt(slot)).trueHeight;
    }
    void dropSlot(StreamSlot slot) override {
        children.erase(slot);
        _widths.erase(slot);
        ++drops;
    }
    void rebuildSlot(StreamSlot slot) override {
        _widths.erase(slot);
        ++rebuilds;
    }

    std::set<StreamSlot> children;
    std::set<StreamSlot> everBuilt;
    int builds = 0;
    int measures = 0;
    int drops = 0;
    int rebuilds = 0;

private:
    StreamController& _stream;
    std::map<StreamSlot, double> _widths;
};

// A stream with a scroll position, laid out in a 400 x 600 box on demand.
class StreamFixture : public ::testing::Test {
protected:
    static constexpr double kWidth = 400;
    static constexpr double kHeight = 600;

    void SetUp() override {
        position = stream.scrollController().createScrollPosition({});
        stream.scrollController().attach(*position);
    }
    void TearDown() override { stream.scrollController().detach(*position); }

    // A time on the fake clock's day, `minutes` after its midnight (negative: earlier days).
    static std::int64_t at(int minutes) {
        const QDateTime midnight = FakeTime::defaultStart().date().startOfDay();
        return midnight.addSecs(static_cast<qint64>(minutes) * 60).toMSecsSinceEpoch();
    }
    // A section whose estimate is its true height.
    static std::shared_ptr<FakeStreamSection> section(double height, int minutes = 600,
                                                      std::optional<std::int64_t> sender = {}) {
        return std::make_shared<FakeStreamSection>(at(minutes), height, sender, height);
    }
    // The stream's first page, given oldest first, loaded as the chat screen loads it: into the
    // history, newest first (so no fly-in).
    void seed(std::vector<StreamController::SectionPtr> list) {
        std::reverse(list.begin(), list.end());
        stream.addToHistory(std::move(list));
    }
    // `count` sections of `height`, one minute apart, ending at `lastMinute`.
    static std::vector<StreamController::SectionPtr> sections(int count, double height,
                                                              int lastMinute = 600) {
        std::vector<StreamController::SectionPtr> out;
        for (int i = 0; i < count; ++i) {
            out.push_back(section(height, lastMinute - count + 1 + i));
        }
        return out;
    }

    void layout(double height = kHeight) {
        _layingOut = true;
        stream.performLayout(host, QSizeF(kWidth, height));
        _layingOut = false;
    }
    // Lays out whenever the position moves or the stream asks, as the stream's view does.
    void followLikeAView() {
        stream.attachView({.requestLayout = [this] { _layoutRequested = true; },
                           .flushLayout = [this] { layout(); }});
        position->addListener([this] {
            if (!_layingOut) {
                layout();
            }
        });
    }
    // Frames of 16 ms for `duration`, each followed by a requested layout and the event loop.
    void runFramesFor(std::chrono::milliseconds duration) {
        using namespace std::chrono;
        const auto end = time.monotonic() + duration_cast<microseconds>(duration);
        while (time.monotonic() < end) {
            time.frame(std::min<microseconds>(microseconds(16'000), end - time.monotonic()));
            if (std::exchange(_layoutRequested, false)) {
                layout();
            }
            QCoreApplication::processEvents();
        }
    }
    XScrollPosition& pos() { return stream.scrollController().xPosition(); }
    double pixels() { return pos().pixels(); }
    // The box top of a section after the last layout.
    double boxTop(const StreamController::SectionPtr& s) { return s->offset.y(); }

    FakeTime time;
    StreamController stream;
    FakeStreamHost host{stream};
    std::unique_ptr<vexo::ScrollPosition> position;

private:
    bool _layingOut = false;
    bool _layoutRequested = false;
};

} // namespace tovik::test
