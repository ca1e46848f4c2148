/*
 * Covers the tables behind sending and file transfer: pending messages, pending uploads, file
 * locations and cached download URLs. Most tests store a record, read it back and compare it
 * whole; several then overwrite a column with raw SQL to see how a damaged or unknown value reads.
 * The outcomes differ by column: an unknown state or location kind falls back to a default, while
 * an unknown message type, broken edits or a malformed chunk list throw FormatException.
 */
#include "shared/net/format_exception.h"
#include "tests/app/core/db/account_db_fixture.h"

using namespace tovik::db;
using tovik::PendingMessage;
using tovik::PendingMessageType;
using tovik::PendingSendState;
using tovik::PendingSource;
using tovik::PendingUpload;
using tovik::test::AccountDbTest;

namespace {
namespace TOVIK_UNITY_ID {

// Leaves the state, upload id, poster and source unset, so a test that needs them adds them
// itself.
PendingMessage pending(const QString& dialogId, const QString& cid, std::int64_t createdAt) {
    PendingMessage message;
    message.dialogId = dialogId;
    message.clientMessageId = cid;
    message.type = PendingMessageType::text;
    message.content = QByteArray("\x0a\x01x", 3);
    message.createdAt = createdAt;
    return message;
}

QDateTime at(std::int64_t millis) {
    return QDateTime::fromMSecsSinceEpoch(millis);
}

class TransferTablesTest : public AccountDbTest {};

TEST_F(TransferTablesTest, PendingRowsWithoutAStateStayWithoutOne) {
    db->upsertPendingMessage(pending(QStringLiteral("D"), QStringLiteral("a"), 1));
    auto failed = pending(QStringLiteral("D"), QStringLiteral("b"), 2);
    failed.state = PendingSendState::FailedSend;
    failed.type = PendingMessageType::video;
    failed.uploadId = QStringLiteral("b");
    failed.poster = QByteArray("png");
    failed.enqueueSeq = 12;
    db->upsertPendingMessage(failed);

    // Reads the raw column, because the record alone cannot show whether a missing state was
    // stored as NULL or as some number.
    const auto stateOf = [&](const char* cid) {
        return sql()
            .query(QStringLiteral("SELECT state FROM pending_messages WHERE client_message_id = ?"),
                   {QString::fromLatin1(cid)})
            .front();
    };
    EXPECT_TRUE(stateOf("a").isNull(QStringLiteral("state")));
    // The state is stored as its position in the enum, so reordering the enumerators would change
    // the meaning of rows already saved.
    EXPECT_EQ(stateOf("b").integer(QStringLiteral("state")), 5);
    EXPECT_EQ(db->getPendingMessage(QStringLiteral("D"), QStringLiteral("a"))->state, std::nullopt);
    EXPECT_EQ(*db->getPendingMessage(QStringLiteral("D"), QStringLiteral("b")), failed);
    EXPECT_FALSE(db->getPendingMessage(QStringLiteral("D"), QStringLiteral("c")).has_value());

    // Ordinals beyond the seven states read as no state.
    struct Case {
        std::int64_t stored;
        std::optional<PendingSendState> read;
    };
    // 0 and 6 are the two ends of the valid range, and -1 and 7 lie just outside it. The update
    // has no WHERE and changes both rows; only "a" is read back.
    for (const auto& c :
         {Case{6, PendingSendState::WaitingForNetwork}, Case{0, PendingSendState::CollectingInfo},
          Case{7, std::nullopt}, Case{-1, std::nullopt}}) {
        SCOPED_TRACE(c.stored);
        sql().execute(QStringLiteral("UPDATE pending_messages SET state = ?"), {c.stored});
        EXPECT_EQ(db->getPendingMessage(QStringLiteral("D"), QStringLiteral("a"))->state, c.read);
    }
}

TEST_F(TransferTablesTest, StoredKindsReadBackByIndexAndUnknownKindsFailTheRead) {
    db->upsertPendingMessage(pending(QStringLiteral("D"), QStringLiteral("a"), 1));
    // Index 3 is the file type, again a position in the enum. Index 5 below is unknown and makes
    // the read throw, where an unknown state simply reads as none.
    sql().exec(QStringLiteral("UPDATE pending_messages SET message_type = 3"));
    EXPECT_EQ(db->getPendingMessage(QStringLiteral("D"), QStringLiteral("a"))->type,
              PendingMessageType::file);
    sql().exec(QStringLiteral("UPDATE pending_messages SET message_type = 5"));
    EXPECT_THROW(db->getPendingMessage(QStringLiteral("D"), QStringLiteral("a")),
                 proto::FormatException);
}

TEST_F(TransferTablesTest, WhatASendIsMadeFromReadsBackAsStored) {
    vexo::VideoEditValues everything;
    everything.trimStart = std::chrono::milliseconds(1500);
    everything.trimEnd = std::chrono::milliseconds(4250);
    everything.muted = true;
    // The fractions are all exact in binary, so comparing for equality is sound, and the negative
    // entries check that signs survive.
    everything.crop = vexo::VideoCropGeometry{{0.5, -0.25, 12.5, 0.25, 0.5, -3, 0, 0, 1}, 642, 362};
    everything.overlay =
        vexo::VideoDrawOverlay{QStringLiteral("/tmp/x/compose/draw 1.png"), 160, 90};
    // Sets the end without the start, so one trim bound must be storable without the other.
    vexo::VideoEditValues trimOnly;
    trimOnly.trimEnd = std::chrono::milliseconds(2000);
    // The order counts: entries 2 and 3 are looked up by index after the loop.
    const struct {
        const char* name;
        std::optional<PendingSource> source;
    } cases[] = {
        {"none", std::nullopt},
        {"a file of the user's own with its bookmark",
         PendingSource{QStringLiteral("/home/u/clip.mp4"), false, QByteArray("mark\0ed", 7), {}}},
        {"a capture", PendingSource{QStringLiteral("/tmp/x/vexo_camera/v.mp4"), true, {}, {}}},
        {"a capture with every edit",
         PendingSource{QStringLiteral("/tmp/x/vexo_camera/v.mp4"), true, {}, everything}},
        {"a video cut at its end", PendingSource{QStringLiteral("/v.mp4"), false, {}, trimOnly}},
        {"a video with empty edits",
         PendingSource{QStringLiteral("/v.mp4"), false, {}, vexo::VideoEditValues{}}},
    };
    // Each round writes to the same dialog and client id, so the upsert has to replace the
    // previous source completely. The video cut at its end follows the fully edited one and must
    // not inherit its crop or overlay.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = pending(QStringLiteral("D"), QStringLiteral("v"), 1);
        row.type = PendingMessageType::video;
        row.uploadId = QStringLiteral("v");
        row.source = c.source;
        db->upsertPendingMessage(row);
        EXPECT_EQ(*db->getPendingMessage(QStringLiteral("D"), QStringLiteral("v")), row);
        // The list read must rebuild the source and edits just as the single read does.
        EXPECT_EQ(db->getAllPendingMessages().front().messages.front(), row);
    }
    // The files of a source are its own path and then the overlay's picture, in that order.
    EXPECT_EQ(cases[3].source->files(), QStringList({QStringLiteral("/tmp/x/vexo_camera/v.mp4"),
                                                     QStringLiteral("/tmp/x/compose/draw 1.png")}));
    // Without an overlay the list holds only the source path.
    EXPECT_EQ(cases[2].source->files(), QStringList{QStringLiteral("/tmp/x/vexo_camera/v.mp4")});
}

TEST_F(TransferTablesTest, EditsThatDoNotReadBackFailTheRead) {
    // A video sent without the edits the user made would show what they cut away.
    auto row = pending(QStringLiteral("D"), QStringLiteral("v"), 1);
    // Starts from a source with edits that read back correctly, so a failure below comes from the
    // text put in their place.
    row.source = PendingSource{QStringLiteral("/v.mp4"), true, {}, vexo::VideoEditValues{}};
    db->upsertPendingMessage(row);
    // In turn: not JSON at all, an array where an object is needed, text where a number is needed,
    // a transform with 3 of its 9 numbers, and an overlay without its path.
    for (const char* stored : {"not json", "[1, 2]", R"({"trimStartMs": "soon"})",
                               R"({"crop": {"transform": [1, 0, 0], "width": 2, "height": 2}})",
                               R"({"overlay": {"width": 2, "height": 2}})"}) {
        SCOPED_TRACE(stored);
        // There is one row in the table, so no WHERE is needed, and each round overwrites the text
        // of the one before.
        sql().execute(QStringLiteral("UPDATE pending_messages SET source_video_edit = ?"),
                      {QString::fromLatin1(stored)});
        EXPECT_THROW(db->getPendingMessage(QStringLiteral("D"), QStringLiteral("v")),
                     proto::FormatException);
    }
}

TEST_F(TransferTablesTest, PendingRowsComeBackOldestFirstGroupedByDialog) {
    // Stored in the order 30, 20, 10, so plain insertion order would give dialog A its messages
    // the wrong way round.
    db->upsertPendingMessage(pending(QStringLiteral("A"), QStringLiteral("a30"), 30));
    db->upsertPendingMessage(pending(QStringLiteral("B"), QStringLiteral("b20"), 20));
    db->upsertPendingMessage(pending(QStringLiteral("A"), QStringLiteral("a10"), 10));

    const auto queues = db->getAllPendingMessages();
    ASSERT_EQ(queues.size(), 2u);
    // A comes first because its oldest message, at 10, is older than B's at 20. A's message at 30
    // still stays in A's queue, although it is newer than B's.
    EXPECT_EQ(queues[0].dialogId, QStringLiteral("A"));
    ASSERT_EQ(queues[0].messages.size(), 2u);
    EXPECT_EQ(queues[0].messages[0].createdAt, 10);
    EXPECT_EQ(queues[0].messages[1].createdAt, 30);
    EXPECT_EQ(queues[1].dialogId, QStringLiteral("B"));
    EXPECT_EQ(db->getPendingMessages(QStringLiteral("A"))[0].clientMessageId,
              QStringLiteral("a10"));
}

TEST_F(TransferTablesTest, StateUpdatesAndDeletesTouchOneRow) {
    db->upsertPendingMessage(pending(QStringLiteral("A"), QStringLiteral("x"), 1));
    // The same client id in another dialog is a separate row, so updates and deletes must match on
    // both values.
    db->upsertPendingMessage(pending(QStringLiteral("B"), QStringLiteral("x"), 2));
    db->updatePendingMessageState(QStringLiteral("A"), QStringLiteral("x"),
                                  PendingSendState::Sending);
    // No row has this client id. The update must pass without an error and without adding a row,
    // which the count of 2 below confirms.
    db->updatePendingMessageState(QStringLiteral("A"), QStringLiteral("none"),
                                  PendingSendState::Sending);
    EXPECT_EQ(db->getPendingMessage(QStringLiteral("A"), QStringLiteral("x"))->state,
              PendingSendState::Sending);
    EXPECT_EQ(db->getPendingMessage(QStringLiteral("B"), QStringLiteral("x"))->state, std::nullopt);
    EXPECT_EQ(count(QStringLiteral("pending_messages")), 2);

    db->deletePendingMessage(QStringLiteral("A"), QStringLiteral("x"));
    EXPECT_FALSE(db->getPendingMessage(QStringLiteral("A"), QStringLiteral("x")).has_value());
    // A delete that matched on the client id alone would have taken this row as well.
    EXPECT_TRUE(db->getPendingMessage(QStringLiteral("B"), QStringLiteral("x")).has_value());
}

TEST_F(TransferTablesTest, MissingChunksAreStoredAsSortedDecimals) {
    // Pairs a chunk set with the text expected in the column, where no text stands for NULL.
    struct Case {
        std::optional<std::set<std::int64_t>> chunks;
        std::optional<QString> stored;
    };
    // Chunks are sorted as numbers: sorting them as text would put 11 before 2. An empty set and
    // an absent set are different states and must stay so, the first as text with no entries and
    // the second as NULL.
    for (const auto& c : {Case{std::set<std::int64_t>{11, 0, 2}, QStringLiteral("0,2,11")},
                          Case{std::set<std::int64_t>{}, QString(QLatin1String(""))},
                          Case{std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("NULL")).toStdString());
        PendingUpload upload;
        upload.uploadId = QStringLiteral("u");
        upload.localPath = QStringLiteral("/tmp/a.jpg");
        upload.fileType = QStringLiteral("image");
        upload.missingChunks = c.chunks;
        db->upsertPendingUpload(upload);
        // Each round upserts the same upload id, so the table keeps one row and front() is the one
        // just written.
        const auto row =
            sql().query(QStringLiteral("SELECT missing_chunks FROM pending_uploads")).front();
        EXPECT_EQ(row.optionalText(QStringLiteral("missing_chunks")), c.stored);
        EXPECT_EQ(db->getPendingUpload(QStringLiteral("u"))->missingChunks, c.chunks);
    }

    // The gap between the two commas is not a number. Reading must throw instead of skipping it,
    // as a skipped entry would shorten the list of chunks unnoticed.
    sql().exec(QStringLiteral("UPDATE pending_uploads SET missing_chunks = '1,,2'"));
    EXPECT_THROW(db->getPendingUpload(QStringLiteral("u")), proto::FormatException);
}

TEST_F(TransferTablesTest, UploadsRoundTripEveryStoredField) {
    PendingUpload upload;
    upload.uploadId = QStringLiteral("thumb:c1:99");
    upload.localPath = QStringLiteral("/data/u/file.enc");
    upload.bookmark = QByteArray("bm");
    upload.fileType = QStringLiteral("video");
    // 1 << 20 is 1048576 bytes.
    upload.fileSize = 1 << 20;
    upload.key = QByteArray(32, 'k');
    upload.iv = QByteArray(16, 'i');
    upload.name = QStringLiteral("clip.mp4");
    upload.fileId = QStringLiteral("f-1");
    // Ends in 123 milliseconds, so storing whole seconds would lose them and fail the comparison.
    upload.urlsIssuedAt = at(1'700'000'000'123);
    upload.missingChunks = std::set<std::int64_t>{1};
    upload.uploadDone = true;
    upload.isTemporaryCopy = true;
    upload.checksum = QByteArray(16, 'c');
    // Sets only the id, path and type; the fields left alone must read back as unset and not as
    // some stored default.
    PendingUpload bare;
    bare.uploadId = QStringLiteral("b");
    bare.localPath = QStringLiteral("/x");
    bare.fileType = QStringLiteral("document");
    db->upsertPendingUpload(upload);
    db->upsertPendingUpload(bare);

    EXPECT_EQ(*db->getPendingUpload(upload.uploadId), upload);
    EXPECT_EQ(*db->getPendingUpload(QStringLiteral("b")), bare);
    EXPECT_EQ(db->getAllPendingUploads().size(), 2u);

    db->deletePendingUpload(upload.uploadId);
    EXPECT_FALSE(db->getPendingUpload(upload.uploadId).has_value());
}

TEST_F(TransferTablesTest, ALocationReplacesTheFilesEarlierLocationWhole) {
    db->putSourceFileLocation(QStringLiteral("f"), QStringLiteral("/home/u/a.png"),
                              QByteArray("bm"), at(5));
    // The fields are the cache file name, the source path, the bookmark and the kind. The source
    // call takes no kind, and the row reads back as full.
    EXPECT_EQ(*db->getFileLocationRow(QStringLiteral("f")),
              (FileLocationRow{std::nullopt, QStringLiteral("/home/u/a.png"), QByteArray("bm"),
                               FileLocationKind::full}));

    // Replaces the row instead of merging into it: the source path and bookmark disappear, and the
    // kind becomes thumb.
    db->putCacheFileLocation(QStringLiteral("f"), QStringLiteral("a.png"), at(6),
                             FileLocationKind::thumb);
    EXPECT_EQ(*db->getFileLocationRow(QStringLiteral("f")),
              (FileLocationRow{QStringLiteral("a.png"), std::nullopt, std::nullopt,
                               FileLocationKind::thumb}));
    const auto row = sql().query(QStringLiteral("SELECT * FROM file_locations")).front();
    // For a cached file this column holds empty text, not NULL, although the record read above
    // reports no source path. Code that queries the table directly must expect this.
    EXPECT_EQ(row.optionalText(QStringLiteral("local_path")), QString(QLatin1String("")));
    // Saved as milliseconds since the epoch, the 6 given to at().
    EXPECT_EQ(row.integer(QStringLiteral("saved_at")), 6);

    // Going back to a source must clear the cache name and reset the kind from thumb to full. With
    // no bookmark passed, none may linger from the first call either.
    db->putSourceFileLocation(QStringLiteral("f"), QStringLiteral("/b"), std::nullopt, at(7));
    EXPECT_EQ(*db->getFileLocationRow(QStringLiteral("f")),
              (FileLocationRow{std::nullopt, QStringLiteral("/b"), std::nullopt,
                               FileLocationKind::full}));

    // Leaves out the kind, which then defaults to full.
    db->putCacheFileLocation(QStringLiteral("g"), QStringLiteral("g.bin"), at(8));
    const auto all = db->getAllFileLocationRows();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at(QStringLiteral("g")).kind, FileLocationKind::full);

    db->deleteFileLocation(QStringLiteral("f"));
    EXPECT_FALSE(db->getFileLocationRow(QStringLiteral("f")).has_value());
}

TEST_F(TransferTablesTest, OnlyTheTextThumbIsAThumbnail) {
    EXPECT_EQ(FileLocationKinds::fromWire(QStringLiteral("thumb")), FileLocationKind::thumb);
    // The match is exact and case-sensitive, so "Thumb" counts as full, and so does a missing
    // value.
    for (const auto& other :
         {std::optional<QString>(QStringLiteral("full")),
          std::optional<QString>(QStringLiteral("Thumb")), std::optional<QString>()}) {
        EXPECT_EQ(FileLocationKinds::fromWire(other), FileLocationKind::full);
    }
    db->putCacheFileLocation(QStringLiteral("f"), QStringLiteral("a"), at(1));
    // An unknown kind already in the table also reads as full and does not throw, unlike an
    // unknown message type.
    sql().exec(QStringLiteral("UPDATE file_locations SET kind = 'tiny'"));
    EXPECT_EQ(db->getFileLocationRow(QStringLiteral("f"))->kind, FileLocationKind::full);
}

TEST_F(TransferTablesTest, DownloadUrlsAreCachedPerFile) {
    db->putFileUrl(QStringLiteral("a"), QStringLiteral("https://x/a"), at(10));
    // A second URL for the same file replaces both the address and its time, which is why two
    // entries are expected from three calls.
    db->putFileUrl(QStringLiteral("a"), QStringLiteral("https://x/a2"), at(20));
    db->putFileUrl(QStringLiteral("b"), QStringLiteral("https://x/b"), at(30));
    auto urls = db->getAllFileUrls();
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls.at(QStringLiteral("a")),
              (CachedFileUrl{QStringLiteral("https://x/a2"), at(20)}));
    // One millisecond apart is enough to make two entries unequal, so the time takes part in the
    // comparison.
    EXPECT_NE(urls.at(QStringLiteral("a")),
              (CachedFileUrl{QStringLiteral("https://x/a2"), at(21)}));
    // Only the start of the text is compared, since how a time prints can depend on the local time
    // zone.
    EXPECT_TRUE(urls.at(QStringLiteral("b"))
                    .toString()
                    .startsWith(QStringLiteral("CachedFileUrl(url: https://x/b, issuedAt: ")));

    db->deleteFileUrl(QStringLiteral("a"));
    EXPECT_EQ(db->getAllFileUrls().size(), 1u);
    // File "b" is still cached at this point, so the clear has something to remove.
    db->clearFileUrlCache();
    EXPECT_TRUE(db->getAllFileUrls().empty());
}

} // namespace TOVIK_UNITY_ID
} // namespace
