// A drop on a chat becomes sends: photos and videos through the compose page, other files as
// documents at once, folders zipped one at a time and sent as documents; a dismissed compose
// page sends nothing and deletes the drop's temporary copies.

#include "app/services/dropped_files.h"
#include "tests/support/run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovik {
namespace {
namespace TOVIK_UNITY_ID {

using test::runTask;

// Tests how DroppedFiles sorts a drop into media, documents and folders, in which order it acts on
// them, and which temporary files it deletes. DropRecorder supplies the services as callbacks that
// append to one event list, so a test compares a whole sequence at once. A zip stays open until
// the test finishes, cancels or fails it through the recorded job, and the send of that folder is
// suspended meanwhile. Whether a zip runs is asked of the class, not of an object, so a test has
// to settle its zips before it ends.
vexo::XDropFile dropped(QString path, QString name = {}, std::optional<QString> mime = {},
                        bool temporary = false) {
    vexo::XDropFile item;
    item.path = std::move(path);
    item.name = name.isEmpty() ? QFileInfo(item.path).fileName() : std::move(name);
    item.mimeType = std::move(mime);
    item.isTemporaryCopy = temporary;
    return item;
}

// Sets the flag but creates nothing on disk, so for a path that does not exist the kind has to
// come from the flag.
vexo::XDropFile droppedFolder(QString path) {
    vexo::XDropFile item = dropped(std::move(path));
    item.isDirectory = true;
    return item;
}

// Creates missing parent folders first. The result of mkpath is not checked by itself, because
// without the folder the open fails and the function returns false.
bool touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

// A screen and account that record what the drop asked of them.
class DropRecorder {
public:
    // The callbacks hold a pointer to this recorder, so it must outlive the DroppedFiles built
    // from them and any send still running.
    DropTargetServices services() {
        DropTargetServices s;
        // Either the MIME type or the name is enough: "scan" with image/png is an image, and so is
        // a.jpg without a type.
        s.isImage = [](const QString& name, const std::optional<QString>& mime) {
            return (mime && mime->startsWith(QLatin1String("image/"))) ||
                   name.endsWith(QLatin1String(".jpg"));
        };
        s.isVideo = [](const QString& name, const std::optional<QString>& mime) {
            return (mime && mime->startsWith(QLatin1String("video/"))) ||
                   name.endsWith(QLatin1String(".mp4"));
        };
        s.composeMedia = [this](std::vector<DroppedMedia> media) -> QCoro::Task<bool> {
            for (const auto& m : media) {
                events << QStringLiteral("compose %1%2").arg(m.item.name, m.isVideo ? "/v" : "");
            }
            // False stands for a dismissed page. The events are logged before this point, so even
            // a dismissed page shows what it was offered.
            co_return composeSends;
        };
        s.sendDocument = [this](const vexo::XDropFile& file) {
            events << QStringLiteral("document ") + file.name;
        };
        s.startZip = [this](const vexo::XDropFile& folder) {
            events << QStringLiteral("zip ") + folder.name;
            vexo::XZipJob job;
            job.id = folder.name;
            job.progress = std::make_shared<vexo::ValueEmitter<double>>(0.0);
            // Captures a copy of the job's result; the copies share one outcome, so completing
            // this one wakes the send that waits on the job. An empty value means cancelled, as
            // distinct from failed. Captures are const in this lambda, hence the local copy that
            // gets completed.
            job.cancel = [this, result = job.result] {
                events << QStringLiteral("cancel");
                auto settled = result;
                settled.complete(std::nullopt);
            };
            zips.push_back(job);
            return job;
        };
        // The returned function takes the overlay down, and its event shows at which point the
        // send calls it.
        s.showZipProgress = [this](const vexo::XZipJob& job) -> std::function<void()> {
            events << QStringLiteral("overlay ") + job.id;
            return [this] { events << QStringLiteral("overlay gone"); };
        };
        s.notify = [this](DropNotice notice) {
            events << (notice == DropNotice::zipBusy ? QStringLiteral("toast busy")
                                                     : QStringLiteral("toast failed"));
        };
        return s;
    }

    // Answers the zip that runs with an archive named after its folder.
    void finishZip(int index) {
        auto result = zips.at(index).result;
        // The archive's name is taken from its path, so job id "album" gives album.zip. It is
        // flagged as a temporary copy, though no such file is written to disk.
        result.complete(dropped(QStringLiteral("/tmp/x/vexo_drops/") + zips.at(index).id +
                                    QStringLiteral(".zip"),
                                {}, {}, true));
    }

    QStringList events;
    bool composeSends = true;
    std::vector<vexo::XZipJob> zips;
};

TEST(DroppedFiles, PhotosGoThroughComposeThenDocumentsThenTheZippedFolder) {
    DropRecorder screen;
    const DroppedFiles drop(screen.services());
    auto sending = drop.send({dropped("/home/u/a.jpg"), droppedFolder("/home/u/album"),
                              dropped("/home/u/b.mp4"), dropped("/home/u/paper.pdf")});
    // The send suspends at the zip, so the test waits until startZip has been called; before that,
    // zips.at(0) in finishZip would throw.
    ASSERT_TRUE(test::waitUntil([&] { return screen.zips.size() == 1; }));
    EXPECT_TRUE(DroppedFiles::zipInProgress());
    screen.finishZip(0);
    runTask(std::move(sending));
    // The folder was dropped second yet is handled last, and the overlay goes before the archive
    // is sent.
    EXPECT_EQ(screen.events,
              (QStringList{"compose a.jpg", "compose b.mp4/v", "document paper.pdf", "zip album",
                           "overlay album", "overlay gone", "document album.zip"}));
    EXPECT_FALSE(DroppedFiles::zipInProgress());
}

TEST(DroppedFiles, KindsFollowNameTypeAndTheFileSystem) {
    QTemporaryDir home;
    // Exists on disk but carries no directory flag, so plan can recognise it as a folder only by
    // asking the file system.
    const QString folderWithoutFlag = home.filePath(QStringLiteral("plain folder"));
    QDir().mkpath(folderWithoutFlag);
    DropRecorder screen;
    const auto plan = DroppedFiles::plan({dropped("/x/scan", "scan", QStringLiteral("image/png")),
                                          dropped(folderWithoutFlag), dropped("/x/notes.txt"),
                                          dropped("/x/clip", "clip", QStringLiteral("video/webm"))},
                                         screen.services());
    ASSERT_EQ(plan.media.size(), 2U);
    EXPECT_FALSE(plan.media[0].isVideo) << "no extension, but a picture's type";
    EXPECT_TRUE(plan.media[1].isVideo);
    ASSERT_EQ(plan.folders.size(), 1U);
    ASSERT_EQ(plan.documents.size(), 1U);
    EXPECT_EQ(plan.documents[0].name, QStringLiteral("notes.txt"));
}

TEST(DroppedFiles, ADismissedComposePageSendsNothingAndDeletesOnlyTheDropsOwnCopies) {
    QTemporaryDir root;
    const QDir drops(DroppedFiles::dropRoot());
    const QString photo = drops.filePath(QStringLiteral("1/a.jpg"));
    const QString document = drops.filePath(QStringLiteral("2/paper.pdf"));
    const QString outside = root.filePath(QStringLiteral("Pictures/b.jpg"));
    ASSERT_TRUE(touch(photo) && touch(document) && touch(outside));
    DropRecorder screen;
    screen.composeSends = false;
    const DroppedFiles drop(screen.services());
    // The three files are all flagged temporary, but the one outside lies beyond the drop root, so
    // the flag alone must not get it deleted. The document and the folder show that a dismissal
    // stops the whole drop, not just its pictures.
    runTask(drop.send({dropped(photo, {}, {}, true), dropped(outside, {}, {}, true),
                       dropped(document, {}, {}, true), droppedFolder("/home/u/album")}));
    EXPECT_EQ(screen.events, (QStringList{"compose a.jpg", "compose b.jpg"}));
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_FALSE(QDir(drops.filePath(QStringLiteral("1"))).exists())
        << "its emptied folder goes too";
    EXPECT_FALSE(QFile::exists(document));
    EXPECT_TRUE(QFile::exists(outside)) << "flagged, but not the drop's copy";
}

// The path of a drop item is resolved before anything is deleted: only what lies inside the drop
// root goes, however the path is spelt ("..", a link on the way, the folder's name elsewhere).
TEST(DroppedFiles, CleanUpDeletesOnlyInsideTheDropRoot) {
    const QDir drops(DroppedFiles::dropRoot());
    ASSERT_TRUE(drops.mkpath(QStringLiteral("."))) << "the host makes it before any drop";
    QTemporaryDir elsewhere;
    const QString besideDrops = drops.filePath(QStringLiteral("../beside.txt"));
    const QString victim = elsewhere.filePath(QStringLiteral("victim.txt"));
    const QString lookalike = elsewhere.filePath(QStringLiteral("vexo_drops/3/c.jpg"));
    const QString inside = drops.filePath(QStringLiteral("4/d.jpg"));
    ASSERT_TRUE(touch(besideDrops) && touch(victim) && touch(lookalike) && touch(inside));
    ASSERT_TRUE(drops.mkpath(QStringLiteral("5")));
    // A link inside the root that leads out of it: the path 5/out/victim.txt reads as if it lay
    // under the root, while the file it reaches does not.
    ASSERT_TRUE(QFile::link(elsewhere.path(), drops.filePath(QStringLiteral("5/out"))));
    ASSERT_TRUE(touch(drops.filePath(QStringLiteral("6/sub/e.jpg"))));

    struct Case {
        QString path;
        QString file; // the file the path names in fact
        bool deleted;
    };
    // The row for inside has to come last: deleting that file also removes the emptied folder 4,
    // which the first two paths pass through. The third path climbs out of the root with ".."
    // until it reaches the victim.
    const std::vector<Case> cases{
        {drops.filePath(QStringLiteral("4/../../beside.txt")), besideDrops, false},
        {drops.filePath(QStringLiteral("4/..")), drops.path(), false},
        {drops.path() + u'/' + drops.relativeFilePath(victim), victim, false},
        {lookalike, lookalike, false},
        {drops.filePath(QStringLiteral("5/out/victim.txt")), victim, false},
        {drops.filePath(QStringLiteral("6/sub/../sub/e.jpg")),
         drops.filePath(QStringLiteral("6/sub/e.jpg")), true},
        {inside, inside, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const bool existed = QFileInfo::exists(c.file);
        DroppedFiles::deleteDropTemp(c.path);
        // A file that was missing from the start makes the left side true and the right side
        // false, so its row fails instead of passing without having tested a deletion.
        EXPECT_EQ(!QFileInfo::exists(c.file), c.deleted && existed);
    }
    EXPECT_TRUE(QFileInfo::exists(drops.path())) << "the root itself stays";
    EXPECT_TRUE(QFileInfo::exists(elsewhere.path()));
    EXPECT_FALSE(QDir(drops.filePath(QStringLiteral("4"))).exists()) << "its emptied folder goes";
}

TEST(DroppedFiles, OnlyDocumentsAreSentAtOnce) {
    DropRecorder screen;
    // b.zip is already a file, so it goes out as a document and starts no zip job.
    runTask(
        DroppedFiles(screen.services()).send({dropped("/home/u/a.pdf"), dropped("/home/u/b.zip")}));
    EXPECT_EQ(screen.events, (QStringList{"document a.pdf", "document b.zip"}));
}

TEST(DroppedFiles, ACancelledOrFailedZipSendsNothingAndAFolderWaitsForNoOther) {
    DropRecorder screen;
    const DroppedFiles drop(screen.services());

    auto first = drop.send({droppedFolder("/home/u/one")});
    ASSERT_TRUE(test::waitUntil([&] { return screen.zips.size() == 1; }));
    // Another chat's drop while the first folder is zipped is refused.
    runTask(drop.send({droppedFolder("/home/u/two")}));
    // Settles the first job with an empty value: the overlay goes, but neither a document nor a
    // failure toast follows.
    screen.zips.at(0).cancel();
    runTask(std::move(first));
    EXPECT_EQ(screen.events,
              (QStringList{"zip one", "overlay one", "toast busy", "cancel", "overlay gone"}));

    screen.events.clear();
    auto third = drop.send({droppedFolder("/home/u/three")});
    // zips still holds the cancelled job, and the refused folder added none, so this job is the
    // second entry, at index 1.
    ASSERT_TRUE(test::waitUntil([&] { return screen.zips.size() == 2; }));
    auto failing = screen.zips.at(1).result;
    // An exception, unlike an empty value, ends in the failure toast, shown after the overlay is
    // gone.
    failing.fail(std::make_exception_ptr(std::runtime_error("disk full")));
    runTask(std::move(third));
    EXPECT_EQ(screen.events,
              (QStringList{"zip three", "overlay three", "overlay gone", "toast failed"}));
    EXPECT_FALSE(DroppedFiles::zipInProgress());
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace tovik
