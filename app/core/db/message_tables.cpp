/*
 * Writes messages together with values derived from their content, and reads them back by dialog,
 * by id, as a tail or through two searches. On a write, messageParams decodes a normal message's
 * content, takes the text it shows, finds the links in it and folds a text body for search; both
 * upserts go through it. Reads rebuild records through messageFromRow and take the links as
 * stored, without running the matcher again. The global search looks at the shown text, the search
 * inside a dialog at the folded body.
 */
#include "app/core/db/id_lists.h"
#include "app/core/db/local_db.h"
#include "app/core/db/search_text.h"
#include "app/core/records/record_extensions.h"
#include "app/core/records/url_spans.h"
#include "shared/proto/messages/message_content.h"

namespace tovik::db {
namespace {

// Each query that feeds messageFromRow selects these columns. They are read by name, so their
// order is free, but a column dropped here breaks the reading.
const QString kMessageColumns = QStringLiteral(
    "dialog_id, message_id, deleted, type, sender_uid, timestamp, content, replied_message_id,"
    " edit_message_id, client_message_id, link_spans");

// The placeholders are filled by position from the list messageParams returns, so a column added
// or moved here needs the same change there.
const QString kUpsertMessage = QStringLiteral(
    "INSERT OR REPLACE INTO messages (dialog_id, message_id, deleted, type, sender_uid, timestamp,"
    " content, replied_message_id, edit_message_id, client_message_id, text_preview, link_spans,"
    " search_body) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

QString captionOf(const auto& media) {
    return media.hasCaption() ? media.caption().text() : QString();
}

// The text a message shows: a text message's text, the caption of a photo, video or file.
QString textPreview(const proto::Content& content) {
    return std::visit(
        [](const auto& item) -> QString {
            using Item = std::decay_t<decltype(item)>;
            // The branches are chosen at compile time because each content type has different
            // members. Types not named here show no text, so they get no links either.
            if constexpr (std::is_same_v<Item, proto::ContentContentText>) {
                return item.text.text();
            } else if constexpr (std::is_same_v<Item, proto::ContentContentImage>) {
                return captionOf(item.image);
            } else if constexpr (std::is_same_v<Item, proto::ContentContentVideo>) {
                return captionOf(item.video);
            } else if constexpr (std::is_same_v<Item, proto::ContentContentFile>) {
                return captionOf(item.file);
            } else {
                return QString();
            }
        },
        content.content());
}

// Only the bodies of text messages are searched inside a dialog; captions are not.
SqlValue searchBody(const proto::Content& content) {
    // The search term is folded by the same function. If the folding changes, bodies already
    // stored no longer match until they are written again.
    if (const auto* text = std::get_if<proto::ContentContentText>(&content.content())) {
        return foldForSearch(text->text.text());
    }
    return {};
}

StoredMessage messageFromRow(const SqlRow& row) {
    StoredMessage stored;
    proto::Message& message = stored.message;
    message.setDialogId(row.text(QStringLiteral("dialog_id")));
    message.setMessageId(static_cast<std::int32_t>(row.integer(QStringLiteral("message_id"))));
    message.setDeleted(row.boolean(QStringLiteral("deleted")));
    message.setType(proto::fromValue<proto::MessageType>(row.integer(QStringLiteral("type"))));
    message.setSenderUid(static_cast<std::int32_t>(row.integer(QStringLiteral("sender_uid"))));
    message.setTimestamp(row.integer(QStringLiteral("timestamp")));
    message.setContent(row.blob(QStringLiteral("content")));
    // Set only when the column holds a value, so that a message that replies to nothing still
    // answers false to hasRepliedMessageId().
    if (const auto replied = row.optionalInteger(QStringLiteral("replied_message_id"))) {
        message.setRepliedMessageId(static_cast<std::int32_t>(*replied));
    }
    message.setEditMessageId(
        static_cast<std::int32_t>(row.integer(QStringLiteral("edit_message_id"))));
    message.setClientMessageId(row.text(QStringLiteral("client_message_id")));
    const QByteArray spans = row.blob(QStringLiteral("link_spans"));
    // An empty blob leaves linkSpans absent, which a reader can tell apart from a list without
    // links.
    if (!spans.isEmpty()) {
        stored.linkSpans = UrlSpans::decode(spans);
    }
    return stored;
}

std::vector<StoredMessage> messagesFromRows(const SqlRows& rows) {
    std::vector<StoredMessage> messages;
    messages.reserve(rows.size());
    for (const auto& row : rows) {
        messages.push_back(messageFromRow(row));
    }
    return messages;
}

// Read rows have every field set, so asking changes nothing.
SearchKey searchKeyOf(const proto::Message& message) {
    return {message.dialogId(), message.messageId(), message.timestamp()};
}

} // namespace

// Builds the row values in the column order of kUpsertMessage and hands the links back through the
// out parameter. Content is decoded only for normal messages; others get an empty preview, no
// links and no search body.
SqlParams LocalDb::messageParams(const proto::Message& message, QList<UrlMatch>& links) const {
    // Asking for the type stores `normal` on a record without one, as the stored row says.
    const proto::MessageType type = message.type();
    // The getters below store the defaults they answer, so they run on a copy and the caller's
    // record gains nothing beyond its type.
    const proto::Message copy = message;
    std::optional<proto::Content> content;
    if (type == proto::MessageType::normal) {
        content = proto::contentOf(copy.content().toByteArray());
    }
    const QString preview = content ? textPreview(*content) : QString();
    // Cleared up front, so links from an earlier use cannot reach the row when no matcher is set
    // or no text is shown.
    links.clear();
    if (_linkMatcher && !preview.isEmpty()) {
        links = _linkMatcher(preview);
        // Cut before encoding, so the caller receives the same links that the row stores.
        if (links.size() > UrlSpans::kMaxEntries) {
            links.resize(UrlSpans::kMaxEntries);
        }
    }
    const SqlValue replied =
        copy.hasRepliedMessageId() ? SqlValue(std::int64_t{copy.repliedMessageId()}) : SqlValue();
    return {copy.dialogId(),
            std::int64_t{copy.messageId()},
            sqlBool(copy.deleted()),
            proto::enumValue(type),
            std::int64_t{copy.senderUid()},
            copy.timestamp(),
            copy.content().toByteArray(),
            replied,
            std::int64_t{copy.editMessageId()},
            copy.clientMessageId(),
            preview,
            UrlSpans::encode(links),
            content ? searchBody(*content) : SqlValue()};
}

QList<UrlMatch> LocalDb::upsertMessage(const proto::Message& message) {
    QList<UrlMatch> links;
    // The links are filled while the arguments are built, before the statement runs.
    _db.execute(kUpsertMessage, messageParams(message, links));
    return links;
}

std::vector<QList<UrlMatch>> LocalDb::upsertMessages(const std::vector<proto::Message>& messages) {
    std::vector<QList<UrlMatch>> links;
    links.reserve(messages.size());
    // The binder adds one entry per message, even for one without links, so links[i] belongs to
    // messages[i].
    batchWrite(kUpsertMessage, messages, [&](const proto::Message& message) {
        links.emplace_back();
        return messageParams(message, links.back());
    });
    return links;
}

std::vector<StoredMessage> LocalDb::getMessages(const QString& dialogId) {
    return messagesFromRows(
        _db.query(QStringLiteral("SELECT %1 FROM messages WHERE dialog_id = ? ORDER BY message_id")
                      .arg(kMessageColumns),
                  {dialogId}));
}

std::optional<StoredMessage> LocalDb::getMessage(const QString& dialogId, std::int64_t messageId) {
    const auto rows =
        _db.query(QStringLiteral("SELECT %1 FROM messages WHERE dialog_id = ? AND message_id = ?")
                      .arg(kMessageColumns),
                  {dialogId, messageId});
    if (rows.empty()) {
        return std::nullopt;
    }
    return messageFromRow(rows.front());
}

// The given id itself is excluded, rows marked deleted are included, and the ids come in no
// promised order.
std::vector<std::int64_t> LocalDb::messageIdsAfter(const QString& dialogId,
                                                   std::int64_t messageId) {
    std::vector<std::int64_t> ids;
    for (const auto& row : _db.query(QStringLiteral("SELECT message_id FROM messages"
                                                    " WHERE dialog_id = ? AND message_id > ?"),
                                     {dialogId, messageId})) {
        ids.push_back(row.integer(QStringLiteral("message_id")));
    }
    return ids;
}

void LocalDb::deleteMessagesBelow(const QString& dialogId, std::int64_t messageId,
                                  const std::vector<std::int64_t>& keptIds) {
    // The kept ids are one bound value, so their number is not held to SQLite's parameter limit.
    // With messageId 100 and kept ids 40 and 60, message 50 goes while 40, 60 and 100 stay. An
    // empty list keeps nothing below messageId.
    _db.execute(QStringLiteral("DELETE FROM messages WHERE dialog_id = ? AND message_id < ?"
                               " AND message_id NOT IN (SELECT value FROM json_each(?))"),
                {dialogId, messageId, jsonIdArray(keptIds)});
}

// The row and its content stay, so getMessages still returns it; both searches filter it out.
void LocalDb::markMessageDeleted(const QString& dialogId, std::int64_t messageId) {
    _db.execute(
        QStringLiteral("UPDATE messages SET deleted = 1 WHERE dialog_id = ? AND message_id = ?"),
        {dialogId, messageId});
}

std::vector<StoredMessage>
LocalDb::getTail(const QString& dialogId, std::int64_t floor,
                 const std::function<bool(const proto::Message&)>& keep) {
    // Stepped row by row instead of queried whole, so that leaving the loop also ends the reading.
    auto statement = _db.prepare(
        QStringLiteral("SELECT %1 FROM messages WHERE dialog_id = ? ORDER BY message_id DESC")
            .arg(kMessageColumns));
    statement.bind({dialogId});
    std::vector<StoredMessage> tail;
    bool kept = false;
    while (statement.step()) {
        auto stored = messageFromRow(statement.currentRow());
        // Tested before keep is asked, so the accepted message is added even when it lies below
        // the floor. With ids 10 down to 1 and floor 7, accepting 9 gives 10, 9, 8; accepting only
        // 5 gives 10 down to 5.
        if (kept && stored.message.messageId() <= floor) {
            break;
        }
        // Once one message is accepted, keep is not called again.
        if (!kept) {
            kept = keep(stored.message);
        }
        tail.push_back(std::move(stored));
    }
    return tail;
}

std::vector<MessageSearchHit> LocalDb::searchMessages(const QString& term) {
    // The escape character must be the one containsPattern writes before wildcards in the term.
    // The limit applies after sorting, so the oldest hits are the ones cut.
    const auto rows = _db.query(QStringLiteral("SELECT %1, text_preview FROM messages"
                                               " WHERE deleted = 0 AND type = 0"
                                               " AND text_preview LIKE ? ESCAPE '\\'"
                                               " ORDER BY timestamp DESC LIMIT ?")
                                    .arg(kMessageColumns),
                                {containsPattern(term), std::int64_t{kGlobalSearchLimit}});
    std::vector<MessageSearchHit> hits;
    hits.reserve(rows.size());
    for (const auto& row : rows) {
        hits.push_back({messageFromRow(row), row.text(QStringLiteral("text_preview"))});
    }
    return hits;
}

TextSearchPage LocalDb::searchTextMessages(const QString& term,
                                           const std::optional<SearchKey>& after,
                                           const QString& dialogId) {
    QString sql = QStringLiteral("SELECT %1 FROM messages WHERE deleted = 0"
                                 " AND instr(search_body, ?) > 0 AND dialog_id = ?")
                      .arg(kMessageColumns);
    // Values are appended in the order their placeholders enter the text: term, dialog, cursor,
    // limit.
    SqlParams params{foldForSearch(term), dialogId};
    if (after && after->dialogId == dialogId) {
        // Within the one dialog the cursor is (time, id): a range the dialog's time index walks.
        sql += QStringLiteral(" AND (timestamp, message_id) < (?, ?)");
        params.insert(params.end(), {after->timestamp, after->messageId});
    } else if (after) {
        // A cursor from another dialog needs the dialog id in the comparison, to place it among
        // rows with the same timestamp.
        sql += QStringLiteral(" AND (timestamp, dialog_id, message_id) < (?, ?, ?)");
        params.insert(params.end(), {after->timestamp, after->dialogId, after->messageId});
    }
    sql += QStringLiteral(" ORDER BY timestamp DESC, dialog_id DESC, message_id DESC LIMIT ?");
    // One row more than a page is requested, only to learn whether anything follows.
    params.emplace_back(std::int64_t{kTextSearchPageSize + 1});

    TextSearchPage page;
    page.hits = messagesFromRows(_db.query(sql, params));
    // With 51 rows the last is dropped and next is set; with exactly 50 there is no next page.
    if (page.hits.size() > static_cast<std::size_t>(kTextSearchPageSize)) {
        page.hits.resize(kTextSearchPageSize);
        // Taken after the cut, so the cursor is the 50th hit and the dropped one opens the next
        // page. Taken before, it would skip that hit, as paging continues strictly below the
        // cursor.
        page.next = searchKeyOf(page.hits.back().message);
    }
    return page;
}

} // namespace tovik::db
