#pragma once

#include "app/core/db/account_db_file.h"
#include "app/core/db/file_records.h"
#include "app/core/db/message_records.h"
#include "app/core/db/pending_records.h"
#include "app/core/db/sqlite.h"
#include "app/core/records/url_match.h"
#include "shared/proto/messages/common_data.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tovik::db {

inline constexpr int kAccountSchemaVersion = 11;
inline constexpr int kDeviceSchemaVersion = 1;

enum class ReadOnlyDbFailure { missing = 0, schemaMismatch = 1 };

// A read-only open refused by the schema gate.
class ReadOnlyDbException : public std::runtime_error {
public:
    ReadOnlyDbException(ReadOnlyDbFailure failure, QString path, int expected,
                        std::optional<int> found = std::nullopt);

    ReadOnlyDbFailure failure() const { return _failure; }
    const QString& path() const { return _path; }
    int expected() const { return _expected; }
    std::optional<int> found() const { return _found; }
    QString text() const { return QString::fromUtf8(what()); }

private:
    ReadOnlyDbFailure _failure;
    QString _path;
    int _expected;
    std::optional<int> _found;
};

// Opens `path` read-only when it exists and carries exactly `expected` as its schema version.
// Creates nothing; a newer and an older file are refused alike.
SqliteConnection openReadOnlyGated(int expected, const QString& path);

// Finds the links in a text that a message shows.
using LinkMatcher = std::function<QList<UrlMatch>(const QString& text)>;

// The queued messages of one dialog, oldest first.
struct PendingDialogQueue {
    QString dialogId;
    std::vector<PendingMessage> messages;
};

// A message whose red envelope is to be fetched again.
struct EnvelopeReread {
    QString dialogId;
    std::int64_t messageId = 0;

    friend bool operator==(const EnvelopeReread&, const EnvelopeReread&) = default;
};

// One open account database. The operations on its tables live beside this file, one file per
// group of tables. Records from the service replace stored ones unless their last_updated is
// older; every list is written in one transaction; every value is a bound parameter.
class LocalDb {
public:
    static constexpr int kGlobalSearchLimit = 500;
    static constexpr int kTextSearchPageSize = 50;

    // Opens (creating when missing) the account database of `uid` in the data root, in WAL mode,
    // creates the uploads folder and brings the schema to the current version.
    static QCoro::Task<std::unique_ptr<LocalDb>> open(std::int64_t uid);
    static QCoro::Task<std::unique_ptr<LocalDb>> openAt(QString dataRoot, std::int64_t uid);
    // Opens without migrating; fails with ReadOnlyDbException on a missing file or another version.
    static QCoro::Task<std::unique_ptr<LocalDb>> openReadOnly(std::int64_t uid,
                                                              std::optional<QString> dataRoot = {});

    // Closing twice is harmless.
    void close() { _db.close(); }
    bool isOpen() const { return _db.isOpen(); }

    const std::optional<AccountDbFile>& file() const { return _file; }
    const QString& uploads() const { return _uploads; }
    SqliteConnection& connection() { return _db; }

    // BEGIN, body, COMMIT; ROLLBACK and rethrow when the body or the commit fails.
    void tx(const std::function<void()>& body) { _db.transaction(body); }

    // One statement, one transaction for the whole list: every item is written or none.
    template <typename Item, typename Binder>
    void batchWrite(const QString& sql, const std::vector<Item>& items, Binder binder) {
        db::batch(_db, sql, items, binder);
    }

    // How the links of stored messages are found. Until one is set no links are found, which is
    // also what the native matcher answers where it is missing.
    void setLinkMatcher(LinkMatcher matcher) { _linkMatcher = std::move(matcher); }

    // Users, contacts, groups and group members (people_tables.cpp).
    void upsertUser(const proto::User& user);
    void upsertUsers(const std::vector<proto::User>& users);
    std::optional<proto::User> getUser(std::int64_t uid);
    std::map<std::int64_t, proto::User> getAllUsers();

    // Stores the contact's user first (its own statement), then the contact row.
    void upsertContact(const proto::Contact& contact);
    void deleteContact(std::int64_t uid);
    // Deletes the contacts stamped below `mark` whose uid is not kept.
    void reconcileContacts(const std::vector<std::int64_t>& keptUids, std::int64_t mark);
    // Contacts whose user was never stored come without a user.
    std::map<std::int64_t, proto::Contact> getAllContacts();

    void upsertGroup(const proto::Group& group);
    // Deletes the group's member sync offset, its members and the group, in that order.
    void deleteGroup(std::int64_t gid);
    std::vector<proto::Group> getAllGroups();

    // Members marked deleted included; the records carry no gid.
    std::vector<proto::GroupMember> getGroupMembers(std::int64_t gid);
    // Every row gets `gid`, whatever gid a record names.
    void upsertGroupMembers(std::int64_t gid, const std::vector<proto::GroupMember>& members);
    void reconcileGroupMembers(std::int64_t gid, const std::vector<std::int64_t>& keptUids,
                               std::int64_t mark);
    // An empty list runs no statement.
    void deleteGroupMembers(std::int64_t gid, const std::vector<std::int64_t>& uids);
    void clearGroupMembers(std::int64_t gid);
    static QString memberSyncKey(std::int64_t gid);

    // Dialogs and sync offsets (dialog_tables.cpp).
    void upsertDialog(const proto::Dialog& dialog);
    // Newest last_updated first.
    std::vector<proto::Dialog> getAllDialogs();
    // Deletes the dialog's sync offsets, messages, envelopes, envelope rereads and row, in that
    // order, each on its own.
    void deleteDialog(const QString& dialogId);

    std::optional<std::int64_t> getSyncOffset(const QString& key);
    void putSyncOffset(const QString& key, std::int64_t offset);
    void deleteSyncOffset(const QString& key);
    static QString messageSyncKey(const QString& dialogId);
    static QString readSyncKey(const QString& dialogId);

    // Messages and the local searches (message_tables.cpp). A stored message keeps the text it
    // shows, the links in it and, for a text message, its folded body for search.
    // Returns the links found in the message's shown text, which now travel with its row.
    QList<UrlMatch> upsertMessage(const proto::Message& message);
    // The links of each message, in list order.
    std::vector<QList<UrlMatch>> upsertMessages(const std::vector<proto::Message>& messages);
    // Every row of the dialog, deleted ones included, by ascending message id.
    std::vector<StoredMessage> getMessages(const QString& dialogId);
    std::optional<StoredMessage> getMessage(const QString& dialogId, std::int64_t messageId);
    std::vector<std::int64_t> messageIdsAfter(const QString& dialogId, std::int64_t messageId);
    void deleteMessagesBelow(const QString& dialogId, std::int64_t messageId,
                             const std::vector<std::int64_t>& keptIds);
    void markMessageDeleted(const QString& dialogId, std::int64_t messageId);
    // Newest first: every message above `floor`, and further down everything down to the newest
    // message that `keep` accepts; the whole dialog when none does. Reads only as far as needed.
    std::vector<StoredMessage> getTail(const QString& dialogId, std::int64_t floor,
                                       const std::function<bool(const proto::Message&)>& keep);
    // Undeleted normal messages whose shown text contains `term` (ASCII letters in any case),
    // newest first, at most kGlobalSearchLimit.
    std::vector<MessageSearchHit> searchMessages(const QString& term);
    // Undeleted text messages of one dialog whose body contains `term` in any case, a page of
    // kTextSearchPageSize at a time, continuing below `after`.
    TextSearchPage searchTextMessages(const QString& term, const std::optional<SearchKey>& after,
                                      const QString& dialogId);

    // The outgoing queue, uploads, file locations and download URLs (transfer_tables.cpp).
    void upsertPendingMessage(const PendingMessage& message);
    std::optional<PendingMessage> getPendingMessage(const QString& dialogId,
                                                    const QString& clientMessageId);
    // Oldest first.
    std::vector<PendingMessage> getPendingMessages(const QString& dialogId);
    // Dialogs in the order of their oldest row, each dialog's rows oldest first.
    std::vector<PendingDialogQueue> getAllPendingMessages();
    void updatePendingMessageState(const QString& dialogId, const QString& clientMessageId,
                                   PendingSendState state);
    void deletePendingMessage(const QString& dialogId, const QString& clientMessageId);
    // The files the queued messages of the device's other accounts are made from (the databases
    // beside this one at this version): their sources and drawings. A database that cannot be
    // read names none; none for a database opened read-only.
    QStringList filesOfOtherAccountsQueues() const;

    void upsertPendingUpload(const PendingUpload& upload);
    std::optional<PendingUpload> getPendingUpload(const QString& uploadId);
    std::vector<PendingUpload> getAllPendingUploads();
    void deletePendingUpload(const QString& uploadId);

    void putSourceFileLocation(const QString& fileId, const QString& localPath,
                               const std::optional<QByteArray>& bookmark, const QDateTime& savedAt);
    void putCacheFileLocation(const QString& fileId, const QString& cacheBasename,
                              const QDateTime& savedAt,
                              FileLocationKind kind = FileLocationKind::full);
    std::optional<FileLocationRow> getFileLocationRow(const QString& fileId);
    std::map<QString, FileLocationRow> getAllFileLocationRows();
    void deleteFileLocation(const QString& fileId);

    void putFileUrl(const QString& fileId, const QString& url, const QDateTime& issuedAt);
    std::map<QString, CachedFileUrl> getAllFileUrls();
    void deleteFileUrl(const QString& fileId);
    void clearFileUrlCache();

    // Envelopes and shared preferences (envelope_tables.cpp), stored whole in wire form.
    void upsertEnvelope(const proto::Lottery& lottery);
    std::optional<proto::Lottery> getEnvelope(const QString& dialogId, std::int64_t messageId);
    std::vector<EnvelopeReread> envelopeRereads();
    void deleteEnvelopeReread(const QString& dialogId, std::int64_t messageId);

    void upsertSharedPreference(const proto::SharedPreference& preference);
    std::vector<proto::SharedPreference> getSharedPreferences();
    void deleteSharedPreference(const QString& category, const QString& key);

private:
    LocalDb(SqliteConnection db, std::optional<AccountDbFile> file, QString uploads);

    SqlParams messageParams(const proto::Message& message, QList<UrlMatch>& links) const;

    SqliteConnection _db;
    std::optional<AccountDbFile> _file;
    QString _uploads;
    LinkMatcher _linkMatcher;
};

} // namespace tovik::db
