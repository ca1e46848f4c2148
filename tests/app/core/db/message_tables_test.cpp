/*
 * Checks the messages table from storing to search. An upsert derives a preview, a folded search
 * body and link spans from a message's content, and the tests compare these columns with what the
 * reads and the two searches return. Search inside a dialog uses the folded body and pages by key,
 * while the search across dialogs also finds captions and stops at a fixed number of hits. Other
 * tests cover replacement, deletion below an id and the tail of a dialog.
 */
#include "app/core/records/url_spans.h"
#include "shared/proto/messages/message_content.h"
#include "tests/app/core/db/account_db_fixture.h"

#include <algorithm>
#include <numeric>

using namespace tovik::db;
using tovik::UrlMatch;
using tovik::UrlMatchKind;
using tovik::test::AccountDbTest;

namespace {
namespace TOVIK_UNITY_ID {

const QString kDialog = QStringLiteral("P-1");

proto::Text textOf(const QString& text) {
    proto::Text record;
    record.setText(text);
    return record;
}

QByteArray textContent(const QString& text) {
    proto::Content content;
    content.setContent(proto::ContentContentText{textOf(text)});
    return content.toBytes();
}

QByteArray imageContent(const QString& caption) {
    proto::Image image;
    image.setCaption(textOf(caption));
    proto::Content content;
    content.setContent(proto::ContentContentImage{image});
    return content.toBytes();
}

// The defaults give a normal message without content at time 1000 in kDialog, so calls name just
// what their test is about.
proto::Message message(std::int32_t id, const QByteArray& content = {},
                       std::int64_t timestamp = 1000, const QString& dialogId = kDialog) {
    proto::Message record;
    record.setDialogId(dialogId);
    record.setMessageId(id);
    record.setType(proto::MessageType::normal);
    record.setTimestamp(timestamp);
    record.setContent(content);
    return record;
}

// Keeps the order of the input, so a comparison also checks the order of the rows.
std::vector<std::int64_t> idsOf(const std::vector<StoredMessage>& messages) {
    std::vector<std::int64_t> ids;
    for (const auto& stored : messages) {
        ids.push_back(stored.message.messageId());
    }
    return ids;
}

// Counts down with both ends included: idRange(3, 1) gives 3, 2, 1. This is the newest-first order
// of tails and search hits.
std::vector<std::int64_t> idRange(std::int64_t from, std::int64_t downTo) {
    std::vector<std::int64_t> ids;
    for (auto id = from; id >= downTo; --id) {
        ids.push_back(id);
    }
    return ids;
}

class MessageTablesTest : public AccountDbTest {
protected:
    // The message must exist, because front() needs a row.
    SqlRow row(std::int64_t id, const QString& dialogId = kDialog) {
        return sql()
            .query(QStringLiteral("SELECT * FROM messages WHERE dialog_id = ? AND message_id = ?"),
                   {dialogId, id})
            .front();
    }
};

TEST_F(MessageTablesTest, TextMessagesKeepTheirTextAndFoldedBody) {
    db->upsertMessage(message(1, textContent(QStringLiteral("Hello World"))));
    const auto stored = row(1);
    // The preview keeps the text as sent, while the search body is stored already folded. The term
    // is folded as well, so "WORLD" finds "hello world".
    EXPECT_EQ(stored.text(QStringLiteral("text_preview")), QStringLiteral("Hello World"));
    EXPECT_EQ(stored.optionalText(QStringLiteral("search_body")), QStringLiteral("hello world"));
    EXPECT_EQ(db->searchTextMessages(QStringLiteral("WORLD"), std::nullopt, kDialog).hits.size(),
              1u);
}

TEST_F(MessageTablesTest, CaptionsAreShownAndSearchedAcrossDialogsButHaveNoBody) {
    db->upsertMessage(message(1, imageContent(QStringLiteral("Hello World"))));
    const auto stored = row(1);
    EXPECT_EQ(stored.text(QStringLiteral("text_preview")), QStringLiteral("Hello World"));
    // The null body keeps captions out of the search inside a dialog. The search across dialogs
    // has to find them without it.
    EXPECT_TRUE(stored.isNull(QStringLiteral("search_body")));

    const auto hits = db->searchMessages(QStringLiteral("world"));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits.front().preview, QStringLiteral("Hello World"));
    EXPECT_EQ(hits.front().message.message.messageId(), 1);
    EXPECT_TRUE(
        db->searchTextMessages(QStringLiteral("world"), std::nullopt, kDialog).hits.empty());
}

// Only normal messages are decoded: a system message shows nothing, whatever its content, and so
// does a normal message whose content does not decode.
TEST_F(MessageTablesTest, MessagesWithoutShownTextStoreEmptyPreviewsAndSpans) {
    // The matcher would return a link whenever it was asked, so empty spans and a count of 0 both
    // show that it was not consulted.
    int matcherCalls = 0;
    db->setLinkMatcher([&](const QString&) {
        ++matcherCalls;
        return QList<UrlMatch>{{0, 3, QStringLiteral("https://a.io"), UrlMatchKind::web}};
    });
    auto system = message(1, textContent(QStringLiteral("see a.io")));
    system.setType(proto::MessageType::system);
    // The length is passed along, and the three bytes do not decode as content.
    auto broken = message(2, QByteArray("\xff\xff\xff", 3));
    auto voice = message(3, {});
    for (const auto& m : {system, broken, voice}) {
        EXPECT_TRUE(db->upsertMessage(m).isEmpty());
    }
    for (std::int64_t id : {1, 2, 3}) {
        SCOPED_TRACE(id);
        const auto stored = row(id);
        EXPECT_EQ(stored.text(QStringLiteral("text_preview")), QString());
        // A single zero byte is the stored form of an empty span list. It differs from an empty
        // blob, which reads back as spans not yet detected.
        EXPECT_EQ(stored.blob(QStringLiteral("link_spans")), QByteArray(1, '\0'));
        EXPECT_TRUE(stored.isNull(QStringLiteral("search_body")));
        EXPECT_EQ(db->getMessage(kDialog, id)->linkSpans, QList<UrlMatch>{});
    }
    EXPECT_EQ(matcherCalls, 0);
    // Skipping the decoding must not touch the content, which is stored byte for byte.
    EXPECT_EQ(row(1).blob(QStringLiteral("content")), system.content().toByteArray());
}

TEST_F(MessageTablesTest, LinksOfTheShownTextTravelWithTheRow) {
    QStringList seen;
    // Positions count from 0 and the end is exclusive: in "see a.io 12345" the range 4 to 8 is
    // "a.io" and 9 to 14 is "12345".
    const QList<UrlMatch> links{{4, 8, QStringLiteral("https://a.io"), UrlMatchKind::web},
                                {9, 14, QStringLiteral("tel:12345"), UrlMatchKind::phone}};
    db->setLinkMatcher([&](const QString& text) {
        seen << text;
        return links;
    });

    // The upsert hands back the detected links, so a caller need not read the row again. The batch
    // form returns one list per message.
    EXPECT_EQ(db->upsertMessage(message(1, imageContent(QStringLiteral("see a.io 12345")))), links);
    const auto returned = db->upsertMessages({message(2, textContent(QStringLiteral("x a.io")))});
    ASSERT_EQ(returned.size(), 1u);
    EXPECT_EQ(returned.front(), links);

    // The matcher runs once per message and gets the shown text, whether caption or body, and not
    // the encoded content.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("see a.io 12345"), QStringLiteral("x a.io")}));
    EXPECT_EQ(db->getMessage(kDialog, 1)->linkSpans, links);
    EXPECT_EQ(row(2).blob(QStringLiteral("link_spans")), tovik::UrlSpans::encode(links));

    sql().exec(QStringLiteral("UPDATE messages SET link_spans = X'' WHERE message_id = 2"));
    EXPECT_FALSE(db->getMessage(kDialog, 2)->linkSpans.has_value())
        << "a row without stored spans has nothing detected yet";
}

TEST_F(MessageTablesTest, MessagesRoundTripAndRepliesStayAbsentWhenAbsent) {
    proto::Message full = message(5, textContent(QStringLiteral("hi")), 77);
    full.setDeleted(true);
    full.setSenderUid(9);
    // An explicit 0 differs from an unset reply, which the second message below stores as null.
    full.setRepliedMessageId(0);
    full.setEditMessageId(3);
    full.setClientMessageId(QStringLiteral("c-1"));
    db->upsertMessage(full);
    EXPECT_EQ(db->getMessage(kDialog, 5)->message, full) << "a reply to 0 is kept as it was";

    // Has no type, time or content, to show how unset fields are stored.
    proto::Message noType;
    noType.setDialogId(kDialog);
    noType.setMessageId(6);
    db->upsertMessage(noType);
    EXPECT_TRUE(noType.hasType()) << "the caller's record is given the type it was stored with";
    EXPECT_EQ(row(6).integer(QStringLiteral("type")), 0);
    EXPECT_TRUE(row(6).isNull(QStringLiteral("replied_message_id")));
    const auto read = db->getMessage(kDialog, 6)->message;
    EXPECT_FALSE(read.hasRepliedMessageId());
    EXPECT_FALSE(db->getMessage(kDialog, 7).has_value());

    // An unknown type number falls back to normal instead of failing the read.
    sql().exec(QStringLiteral("UPDATE messages SET type = 42 WHERE message_id = 6"));
    EXPECT_EQ(db->getMessage(kDialog, 6)->message.type(), proto::MessageType::normal);
}

TEST_F(MessageTablesTest, UpsertReplacesTheMessageWithoutComparingAnything) {
    db->upsertMessage(message(1, textContent(QStringLiteral("old")), 500));
    // The second write carries the older time, 100 against 500, and still wins. Dialogs, by
    // contrast, refuse an older record.
    db->upsertMessage(message(1, textContent(QStringLiteral("new")), 100));
    EXPECT_EQ(count(QStringLiteral("messages")), 1);
    EXPECT_EQ(row(1).text(QStringLiteral("search_body")), QStringLiteral("new"));
}

TEST_F(MessageTablesTest, ListsDeletesAndMarksMessagesOfOneDialog) {
    std::vector<proto::Message> messages;
    // Inserted out of order, so the ascending list expected below has to come from the query.
    for (std::int32_t id : {3, 1, 2, 60}) {
        messages.push_back(message(id));
    }
    messages.push_back(message(1, {}, 0, QStringLiteral("other")));
    db->upsertMessages(messages);

    db->markMessageDeleted(kDialog, 2);
    // Marking an unknown id must neither fail nor add a row; a new one would show up as 99 in the
    // list below.
    db->markMessageDeleted(kDialog, 99);
    const auto all = db->getMessages(kDialog);
    EXPECT_EQ(idsOf(all), (std::vector<std::int64_t>{1, 2, 3, 60}));
    // A marked message stays in the list with its deleted flag set, so all[1] is still id 2.
    EXPECT_TRUE(all[1].message.deleted());

    // The bound itself is left out. The result is sorted because the test does not rely on its
    // order.
    auto after = db->messageIdsAfter(kDialog, 2);
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<std::int64_t>{3, 60}));
}

TEST_F(MessageTablesTest, DeletesBelowAnIdSpareTheKeptIds) {
    // Empties the whole table first, so each case starts from the same 60 messages and the one in
    // the other dialog.
    const auto fill = [&] {
        sql().exec(QStringLiteral("DELETE FROM messages"));
        std::vector<proto::Message> messages;
        for (std::int32_t id = 1; id <= 60; ++id) {
            messages.push_back(message(id));
        }
        messages.push_back(message(5, {}, 0, QStringLiteral("other")));
        db->upsertMessages(messages);
    };
    // The limit of 50 is exclusive: 50 itself stays, along with everything above it and the two
    // kept ids.
    std::vector<std::int64_t> expected{10, 20};
    for (std::int64_t id = 50; id <= 60; ++id) {
        expected.push_back(id);
    }

    fill();
    db->deleteMessagesBelow(kDialog, 50, {10, 20});
    EXPECT_EQ(idsOf(db->getMessages(kDialog)), expected);
    // The other dialog's message has id 5, below the limit, and must still be there.
    EXPECT_EQ(db->getMessages(QStringLiteral("other")).size(), 1u);

    fill();
    // With nothing to keep, everything below 50 has to go; an empty list must not turn the delete
    // into a no-op.
    db->deleteMessagesBelow(kDialog, 50, {});
    EXPECT_EQ(idsOf(db->getMessages(kDialog)).front(), 50);

    fill();
    // With room for four bound variables, 49 kept ids cannot each have their own placeholder, so
    // the delete has to work whatever the length of the list.
    limitVariables(4);
    std::vector<std::int64_t> kept(49);
    // Fills in 1 to 49, which is every id below the limit, so nothing may be deleted.
    std::iota(kept.begin(), kept.end(), 1);
    db->deleteMessagesBelow(kDialog, 50, kept);
    EXPECT_EQ(db->getMessages(kDialog).size(), 60u);
}

TEST_F(MessageTablesTest, TailReachesDownToTheNewestShownMessageOrTheFloor) {
    std::vector<proto::Message> messages;
    for (std::int32_t id = 95; id <= 110; ++id) {
        messages.push_back(message(id));
    }
    db->upsertMessages(messages);

    // The field shown is the one id that passes the test, or none, in which case no message
    // passes.
    struct Case {
        std::optional<std::int64_t> shown;
        std::vector<std::int64_t> expected;
    };
    // The floor of 100 is exclusive. With 104 shown the tail still runs down to 101, just above
    // the floor; with 98 shown it goes past the floor to 98; with none shown it takes the whole
    // dialog down to 95.
    for (const auto& c : {Case{104, idRange(110, 101)}, Case{98, idRange(110, 98)},
                          Case{std::nullopt, idRange(110, 95)}}) {
        SCOPED_TRACE(c.shown.value_or(-1));
        int tested = 0;
        const auto tail = db->getTail(kDialog, 100, [&](const proto::Message& m) {
            ++tested;
            // An empty optional equals no id, so the last case rejects each message.
            return c.shown == m.messageId();
        });
        EXPECT_EQ(idsOf(tail), c.expected);
        if (c.shown) {
            // Messages are tested from the newest down: for 104 that is 110 to 104, or 7 calls,
            // and for 98 it is 13.
            EXPECT_EQ(tested, 110 - *c.shown + 1) << "the test stops once a message passes";
        }
    }
    EXPECT_TRUE(db->getTail(QStringLiteral("none"), 0, [](const auto&) { return true; }).empty());
}

TEST_F(MessageTablesTest, InDialogSearchPagesByKeyWithoutRepeatsOrGaps) {
    std::vector<proto::Message> messages;
    for (std::int32_t id = 1; id <= 130; ++id) {
        // Pairs share a timestamp so that the key's later columns decide.
        const QString text = id <= 120 ? QStringLiteral("Match %1").arg(id) : QStringLiteral("no");
        // Ids 2 and 3 both get 1001. The page ends fall inside such pairs: 71 and 70 share 1035,
        // 21 and 20 share 1010, so a key made of the time alone would skip or repeat a message
        // there.
        messages.push_back(message(id, textContent(text), 1000 + id / 2));
    }
    // This message and the deleted one below are newer than the real hits, so either would lead
    // the first page if it were let in.
    messages.push_back(
        message(1, textContent(QStringLiteral("match")), 5000, QStringLiteral("other")));
    auto deleted = message(200, textContent(QStringLiteral("match")), 9000);
    deleted.setDeleted(true);
    messages.push_back(deleted);
    db->upsertMessages(messages);

    std::vector<std::int64_t> found;
    std::vector<std::size_t> pageSizes;
    // An empty key asks for the first page, and an empty next ends the loop.
    std::optional<SearchKey> key;
    do {
        const auto page = db->searchTextMessages(QStringLiteral("MATCH"), key, kDialog);
        pageSizes.push_back(page.hits.size());
        for (const auto& id : idsOf(page.hits)) {
            found.push_back(id);
        }
        if (page.next) {
            const auto& last = page.hits.back().message;
            // The next key is built from the last hit of the page, so the following page starts
            // right after it.
            EXPECT_EQ(*page.next, (SearchKey{kDialog, last.messageId(), last.timestamp()}));
        }
        key = page.next;
    } while (key);

    // 120 matches in pages of 50; the ten newest messages of the dialog read "no" and are not
    // counted.
    EXPECT_EQ(pageSizes, (std::vector<std::size_t>{50, 50, 20}));
    EXPECT_EQ(found, idRange(120, 1)) << "newest first, each hit once";
}

TEST_F(MessageTablesTest, AnEmptyTermFindsEveryLiveTextMessageOfTheDialog) {
    // The empty text still counts as a text message and is found, while the image has no search
    // body and is not. All three share one time, so the higher id comes first.
    db->upsertMessages({message(1, textContent(QStringLiteral("a"))),
                        message(2, imageContent(QStringLiteral("b"))),
                        message(3, textContent(QString()))});
    EXPECT_EQ(idsOf(db->searchTextMessages({}, std::nullopt, kDialog).hits),
              (std::vector<std::int64_t>{3, 1}));
}

TEST_F(MessageTablesTest, InDialogSearchFoldsCaseBeyondAscii) {
    struct Case {
        const char* stored;
        const char* term;
        bool found;
    };
    // The last case shows that folding evens out case but not accents: "hellö" does not find
    // "Hello".
    const Case cases[] = {
        {"Grüße aus Köln", "GRÜSSE", true}, // ß folds to ss
        {"STRASSE", "straße", true},        {"ΣΟΦΊΑ", "σοφία", true},
        {"Hello ÄÖ", "äö", true},           {"Hello", "hellö", false},
    };
    std::int32_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ++id;
        // Each case gets its own dialog, so a hit can only come from that case's text.
        db->upsertMessage(message(id, textContent(QString::fromUtf8(c.stored)), id,
                                  QStringLiteral("d%1").arg(id)));
        const auto page = db->searchTextMessages(QString::fromUtf8(c.term), std::nullopt,
                                                 QStringLiteral("d%1").arg(id));
        EXPECT_EQ(page.hits.size(), c.found ? 1u : 0u);
    }
}

TEST_F(MessageTablesTest, GlobalSearchTakesTheUsersTextLiterally) {
    // The pairs expose LIKE wildcards: an unescaped % would let "50%" also find "save 500 now",
    // and an unescaped _ would let "a_b" find "axb". The backslash is there because it is a usual
    // escape character.
    const QString previews[] = {QStringLiteral("save 50% now"), QStringLiteral("save 500 now"),
                                QStringLiteral("a_b"),          QStringLiteral("axb"),
                                QStringLiteral("c\\d"),         QStringLiteral("HELLO")};
    std::int32_t id = 0;
    for (const auto& preview : previews) {
        ++id;
        db->upsertMessage(message(id, textContent(preview), id));
    }
    struct Case {
        QString term;
        std::vector<std::int64_t> ids;
    };
    // Ids follow the order of the previews, from 1 to 6, and times equal ids. The term "0"
    // therefore finds both "50%" and "500", newest first as 2, 1.
    for (const auto& c : {Case{QStringLiteral("50%"), {1}}, Case{QStringLiteral("a_b"), {3}},
                          Case{QStringLiteral("c\\d"), {5}}, Case{QStringLiteral("hello"), {6}},
                          Case{QStringLiteral("0"), {2, 1}}}) {
        SCOPED_TRACE(c.term.toStdString());
        std::vector<std::int64_t> ids;
        for (const auto& hit : db->searchMessages(c.term)) {
            ids.push_back(hit.message.message.messageId());
        }
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(MessageTablesTest, GlobalSearchSkipsDeletedAndNonNormalMessagesAndStopsAt500) {
    std::vector<proto::Message> messages;
    for (std::int32_t id = 1; id <= 520; ++id) {
        // Spread over seven dialogs, so none holds more than 75 messages and the limit of 500 has
        // to apply to the search as a whole.
        messages.push_back(message(id, textContent(QStringLiteral("ping")), id,
                                   QStringLiteral("d%1").arg(id % 7)));
    }
    // The deleted message and the edit carry the latest time, so they would come first if they
    // were not left out.
    auto deleted = message(1000, textContent(QStringLiteral("ping")), 99999);
    deleted.setDeleted(true);
    auto edit = message(1001, textContent(QStringLiteral("ping")), 99999);
    edit.setType(proto::MessageType::edit);
    messages.push_back(deleted);
    messages.push_back(edit);
    db->upsertMessages(messages);

    const auto hits = db->searchMessages(QStringLiteral("ping"));
    ASSERT_EQ(hits.size(), 500u);
    // Times equal ids: the newest 500 of 520 run from 520 down to 21, and the oldest 20 are cut
    // off.
    EXPECT_EQ(hits.front().message.message.timestamp(), 520);
    EXPECT_EQ(hits.back().message.message.timestamp(), 21);
}

} // namespace TOVIK_UNITY_ID
} // namespace
