// The gallery's stand-in: the tapped page's file is fetched at the user's priority and handed to
// the safe opener; failures end in a toast.

#include "app/l10n/current_l10n.h"
#include "app/widgets/message/assets/message_asset_view.h"
#include "app/widgets/message/assets/opener_gallery.h"
#include "tests/app/widgets/message/assets/media_test_support.h"

#include <gtest/gtest.h>

namespace tovik::test {
namespace {
namespace TOVIK_UNITY_ID {

// Files fetched at once (or refused), remembering what was asked.
class AskedImageFiles final : public ImageFiles {
public:
    struct Ask {
        QString fileId;
        std::int64_t priority = 0;
        ImageFileKind kind = ImageFileKind::thumb;
    };
    std::vector<Ask> asked;
    bool fails = false;

    // The `co_return` makes this a coroutine, so the exception is kept in the task and reaches the
    // gallery when it awaits the result, not at the call. The request is recorded before that, so
    // a refused fetch counts as asked too.
    QCoro::Task<QString> ensureFile(ImageFileRef file, std::int64_t priority,
                                    ImageFileKind kind) override {
        asked.push_back({file.fileId, priority, kind});
        if (fails) {
            throw std::runtime_error("gone");
        }
        co_return QStringLiteral("/files/") + file.fileId;
    }
    void invalidateLocation(const QString&) override {}
};

GalleryItem openerGalleryPage(const QString& fileId) {
    GalleryItem item;
    item.sourceId = fileId;
    item.file.fileId = fileId;
    return item;
}

// Each case uses the same three pages, "a", "b" and "c", and differs in start index and in which
// step fails. Index 7 is clamped to the last page, 2, so "c" opens. A failed download never
// reaches the opener, while a file the opener turns down is still recorded as handed over and adds
// a toast.
TEST(OpenerGalleryTest, OpensTheStartPagesFileThroughTheOpenerOrSaysWhyNot) {
    struct Case {
        const char* what;
        int startIndex;
        bool downloadFails;
        bool openerTakesIt;
        QStringList opened;
        QStringList toasts;
    };
    const Case cases[] = {
        {"the start page's file opens", 1, false, true, {"/files/b"}, {}},
        {"an index past the end opens the last page", 7, false, true, {"/files/c"}, {}},
        {"a failed download says so", 0, true, true, {}, {"Download failed"}},
        {"a file nobody takes says so",
         0,
         false,
         false,
         {"/files/a"},
         {"No app available to open this file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files, opener and toast list are made anew for each case, so one case's records can't
        // satisfy the next.
        auto images = std::make_shared<AskedImageFiles>();
        images->fails = c.downloadFails;
        auto opener = std::make_shared<RecordingFileOpener>();
        opener->answer = c.openerTakesIt;
        QStringList toasts;
        OpenerGallery gallery(images, opener, [&toasts](const QString& text) { toasts << text; });
        GalleryArgs args;
        args.startIndex = c.startIndex;
        for (const char* id : {"a", "b", "c"}) {
            args.items.push_back(openerGalleryPage(QString::fromLatin1(id)));
        }
        gallery.openGallery(nullptr, std::move(args));
        // Either outcome ends the wait, since a failed download leaves `opened` empty and a
        // successful open leaves `toasts` empty.
        ASSERT_TRUE(waitUntil([&] { return !opener->opened.isEmpty() || !toasts.isEmpty(); }));
        EXPECT_EQ(opener->opened, c.opened);
        EXPECT_EQ(toasts, c.toasts);
        // Only the start page may be fetched, not its neighbours, and in full size rather than as
        // a thumbnail.
        ASSERT_EQ(images->asked.size(), 1U);
        EXPECT_EQ(images->asked.front().priority, MessageAssetView::kUserPriority);
        EXPECT_EQ(images->asked.front().kind, ImageFileKind::full);
    }
}

// Covers two inputs with nothing to fetch: a page whose file id is empty, and a gallery without
// pages, where no index is valid. Neither may reach the files or the opener.
TEST(OpenerGalleryTest, APageWithoutAFileOnTheServiceOpensNothing) {
    auto images = std::make_shared<AskedImageFiles>();
    auto opener = std::make_shared<RecordingFileOpener>();
    OpenerGallery gallery(images, opener, {});
    GalleryArgs args;
    args.items.push_back(openerGalleryPage(QString()));
    gallery.openGallery(nullptr, std::move(args));
    gallery.openGallery(nullptr, GalleryArgs{});
    EXPECT_TRUE(images->asked.empty());
    EXPECT_TRUE(opener->opened.isEmpty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik::test
