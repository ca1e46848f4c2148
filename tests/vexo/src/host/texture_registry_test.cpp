/*
 * These tests drive a frame mailbox and the registry that numbers it: a push stores a frame, a
 * copy by texture id or straight from the mailbox takes it, and the registry announces the push by
 * signal. The mailbox holds one frame at most, so a newer push replaces an unseen one and a second
 * copy gets a null image. Announcements wait in the Qt event queue, so a test must process events
 * before it counts them. Disposing a mailbox drops its frame, its id and its size reports.
 */
#include "vexo/src/host/texture_registry.h"

#include <QCoreApplication>

#include <gtest/gtest.h>
#include <thread>

namespace vexo {
namespace {
namespace TOVIK_UNITY_ID {

// Frames whose pixels tell, when freed, that they were: the mailbox must free a frame it
// replaces unseen, and must never copy pixels.
class CountedFrames {
public:
    // The image wraps the heap buffer instead of owning pixels: 4 by 4 pixels of 4 bytes give the
    // stride of 16 and the 64 bytes below. Qt calls the release function when the last image
    // sharing the buffer goes. The fill comes while there is just one handle, so it writes in
    // place and does not detach into an uncounted copy.
    QImage make(QRgb colour) {
        auto* pixels = new Pixels{this, {}};
        QImage frame(pixels->bytes, 4, 4, 16, QImage::Format_RGB32, &CountedFrames::release,
                     pixels);
        frame.fill(colour);
        ++made;
        return frame;
    }
    int alive() const { return made - freed; }

    int made = 0;
    int freed = 0;

private:
    struct Pixels {
        // A raw pointer, so the counter must outlive every image that shares these pixels.
        CountedFrames* owner;
        uchar bytes[4 * 4 * 4];
    };
    static void release(void* info) {
        auto* pixels = static_cast<Pixels*>(info);
        ++pixels->owner->freed;
        delete pixels;
    }
};

struct MailboxFixture {
    std::shared_ptr<TextureRegistry> registry = std::make_shared<TextureRegistry>();
    std::shared_ptr<FrameMailbox> mailbox = FrameMailbox::create(registry);
    CountedFrames frames;
    std::vector<qint64> marked;

    MailboxFixture() {
        // With no receiver object the lambda runs directly in the thread that emits, so any delay
        // seen in the tests comes from the registry.
        QObject::connect(registry.get(), &TextureRegistry::frameAvailable,
                         [this](qint64 id) { marked.push_back(id); });
    }

    // Gives the total since the fixture was built, not just the marks this call delivered.
    int delivered() {
        QCoreApplication::processEvents();
        return int(marked.size());
    }
};

TEST(FrameMailbox, HandsOutOnlyTheNewestFrameOnce) {
    struct Step {
        const char* name;
        std::function<void(MailboxFixture&)> run;
    };
    const std::vector<Step> cases = {
        {"a copy before any push gets nothing",
         [](MailboxFixture& f) {
             EXPECT_TRUE(f.registry->copyFrame(f.mailbox->textureId()).isNull());
             EXPECT_EQ(f.delivered(), 0);
         }},
        {"two pushes before a copy: the second is handed out and the first is freed unseen",
         [](MailboxFixture& f) {
             f.mailbox->push(f.frames.make(qRgb(255, 0, 0)));
             f.mailbox->push(f.frames.make(qRgb(0, 0, 255)));
             EXPECT_EQ(f.frames.freed, 1);
             const QImage copy = f.registry->copyFrame(f.mailbox->textureId());
             EXPECT_EQ(copy.pixel(0, 0), qRgb(0, 0, 255));
             // Each push is announced, even the one whose frame was replaced: two marks for one
             // frame handed out.
             EXPECT_EQ(f.delivered(), 2);
         }},
        {"two copies after one push: the frame, then nothing",
         [](MailboxFixture& f) {
             f.mailbox->push(f.frames.make(qRgb(0, 255, 0)));
             EXPECT_FALSE(f.mailbox->copyFrame().isNull());
             EXPECT_TRUE(f.mailbox->copyFrame().isNull());
             // The copy was a temporary that died with its statement, so zero here means the
             // mailbox kept no reference of its own.
             EXPECT_EQ(f.frames.alive(), 0);
         }},
        {"after dispose nothing is handed out and the registry forgets the id",
         [](MailboxFixture& f) {
             f.mailbox->push(f.frames.make(qRgb(1, 2, 3)));
             int gone = 0;
             QObject::connect(f.registry.get(), &TextureRegistry::textureUnregistered,
                              [&gone](qint64) { ++gone; });
             f.mailbox->dispose();
             EXPECT_EQ(f.frames.alive(), 0);
             EXPECT_TRUE(f.mailbox->copyFrame().isNull());
             EXPECT_FALSE(f.registry->contains(f.mailbox->textureId()));
             // No events have been processed yet: the removal is signalled inside the dispose,
             // unlike the frame marks.
             EXPECT_EQ(gone, 1);
             // A frame marked before the dispose is not announced for a texture that is gone.
             EXPECT_EQ(f.delivered(), 0);
         }},
        {"a push after the registry is gone keeps the frame and signals nothing",
         [](MailboxFixture& f) {
             f.registry.reset();
             // The fixture's registry pointer is null from here on, so this case has to use the
             // mailbox directly.
             f.mailbox->push(f.frames.make(qRgb(9, 9, 9)));
             EXPECT_EQ(f.frames.alive(), 1);
             EXPECT_EQ(f.mailbox->copyFrame().pixel(0, 0), qRgb(9, 9, 9));
         }},
    };
    for (const Step& step : cases) {
        SCOPED_TRACE(step.name);
        // A new fixture for each case keeps counts, marks and queued events from leaking into the
        // next.
        MailboxFixture fixture;
        step.run(fixture);
    }
}

// A view tells its size on every paint; its source hears of it only when it changes, and no more
// once the mailbox is disposed.
TEST(FrameMailbox, TellsItsListenerWhenTheShownSizeChanges) {
    MailboxFixture f;
    std::vector<QSize> heard;
    // The listener gets no argument and reads the size back, so the mailbox must store the new
    // size before it calls.
    f.mailbox->setShownSizeListener([&] { heard.push_back(f.mailbox->shownSize()); });
    const std::int64_t id = f.mailbox->textureId();
    f.registry->setShownSize(id, QSize(320, 180));
    f.registry->setShownSize(id, QSize(320, 180));
    f.registry->setShownSize(id, QSize(640, 360));
    EXPECT_EQ(heard, (std::vector<QSize>{QSize(320, 180), QSize(640, 360)}));
    f.mailbox->dispose();
    f.mailbox->setShownSize(QSize(10, 10));
    EXPECT_EQ(heard.size(), 2U);
}

TEST(TextureRegistry, NumbersTexturesAndDeliversMarksOnTheGuiThread) {
    auto registry = std::make_shared<TextureRegistry>();
    auto first = FrameMailbox::create(registry);
    auto second = FrameMailbox::create(registry);
    EXPECT_EQ(first->textureId(), 1);
    EXPECT_EQ(second->textureId(), 2);
    first->dispose();
    // The id of a disposed texture is not used again: 1 is free by now, yet the next mailbox gets
    // 3.
    EXPECT_EQ(FrameMailbox::create(registry)->textureId(), 3);

    std::vector<qint64> marks;
    QObject::connect(registry.get(), &TextureRegistry::frameAvailable,
                     [&marks](qint64 id) { marks.push_back(id); });
    std::thread worker([&] { second->push(QImage(2, 2, QImage::Format_RGB32)); });
    // The join ends the push before the list is read, so the emptiness check cannot race with the
    // worker.
    worker.join();
    // Queued, never delivered inside the push.
    EXPECT_TRUE(marks.empty());
    QCoreApplication::processEvents();
    // One mark with the id 2, not two marks.
    EXPECT_EQ(marks, std::vector<qint64>{2});
}

TEST(TextureRegistry, TheDefaultIsClearedWhenTheRegistryGoes) {
    {
        TextureRegistry registry;
        setDefaultTextureRegistry(&registry);
        EXPECT_EQ(defaultTextureRegistry(), &registry);
    }
    EXPECT_EQ(defaultTextureRegistry(), nullptr);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace vexo
