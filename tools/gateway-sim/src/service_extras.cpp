// Shared preferences, events, lotteries (red envelopes) and file instructions (121-124, 131-133,
// 141, 151-153).

#include "tools/gateway-sim/src/refusal.h"
#include "tools/gateway-sim/src/service.h"

#include <QRandomGenerator>

#include <algorithm>

namespace gwsim {

namespace {

// Answers the commands for a user's preferences and events, for lotteries in group dialogs and for
// file transfer. Handlers parse the payload, throw Refusal when a check fails, work on _db and
// leave the serialised reply in outcome.payload. Preferences and events are synced by stamp: a
// client sends its last offset and gets a page of newer rows, and preference changes are also
// pushed. createLottery fixes the shares in advance, and drawLottery then claims them one at a
// time. A file id comes from uploadFiles and must pass completeFile before downloadFiles or
// duplicateFile accept it.
constexpr std::uint16_t kSharedPreferenceUpdated = 18;
// 24 hours is 86,400,000 ms. createLottery adds this to the announcement's timestamp to get
// finished_at, which drawLottery compares with nowMs().
constexpr std::int64_t kLotteryLifetimeMs = 24LL * 3600 * 1000;
// Also bounds the rows that one createLottery call inserts, since each share becomes a row in
// lottery_shares.
constexpr int kMaxLotteryShares = 100;

// Splits `amount` cents into `total` shares of at least one cent each.
std::vector<std::int64_t> splitAmount(std::int64_t amount, int total, bool random) {
    // Needs total >= 1 and amount >= total, which createLottery checks before the call. With total
    // 0 the front() and back() calls below would have no element to refer to. The guaranteed cent
    // is paid out here, so the code below distributes just the surplus in `left`.
    std::vector<std::int64_t> shares(static_cast<std::size_t>(total), 1);
    std::int64_t left = amount - total;
    if (!random) {
        for (auto& share : shares) {
            // Integer division, the same for each share. For amount 10 and total 3, left is 7, so
            // each share grows from 1 to 3 cents.
            share += left / total;
        }
        // The remainder goes to the first position so that the sum matches the amount: 7 % 3 = 1
        // turns 3, 3, 3 into 4, 3, 3.
        shares.front() += left % total;
        return shares;
    }
    auto* generator = QRandomGenerator::global();
    // The last share is left out because it takes the rest after the loop. The loop also ends once
    // the surplus is gone, and the shares not yet reached keep their single cent.
    for (int i = 0; i < total - 1 && left > 0; ++i) {
        // At most twice the fair share of what is left, so that late draws are not all empty.
        const std::int64_t cap = std::max<std::int64_t>(1, 2 * left / (total - i));
        // bounded() excludes its upper limit, so the + 1 lets a draw reach the cap itself. With
        // left 7, total 3 and i 0, the cap is 14 / 3 = 4 and the draw is 0 to 4. With left 1 and
        // five shares to go, 2 / 5 is 0 and is raised to 1, so the last cents can still land
        // early.
        const std::int64_t extra = static_cast<std::int64_t>(
            generator->bounded(static_cast<quint64>(std::min(cap, left) + 1)));
        shares[static_cast<std::size_t>(i)] += extra;
        left -= extra;
    }
    // Whatever was not drawn ends up here, which keeps the sum equal to the amount. It may be
    // zero, and then the last share stays at one cent.
    shares.back() += left;
    return shares;
}

} // namespace

// ---- shared preferences ----

wire::SharedPreference Service::preferenceRecord(int uid, const QString& category,
                                                 const QString& key) {
    // Builds the wire form from the stored row, so listing, update, delete and push agree on its
    // shape. If no row exists, the result carries just category and key, with neither stamp nor
    // value.
    wire::SharedPreference pref;
    pref.set_category(category.toStdString());
    pref.set_key(key.toStdString());
    auto row = _db.query("SELECT value, deleted, last_updated FROM preferences WHERE uid = ? AND "
                         "category = ? AND key = ?",
                         uid, category, key);
    if (row.step()) {
        // A deleted preference is reported without a value.
        if (!row.boolean(1)) {
            pref.set_value(row.text(0).toStdString());
        }
        // Set for deleted rows too, because a deletion is a change with its own stamp that clients
        // sync like an update.
        pref.set_last_updated(row.int64(2));
        if (row.boolean(1)) {
            pref.set_deleted(true);
        }
    }
    return pref;
}

void Service::listSharedPreferences(LinkIdentity& link, const QByteArray& payload,
                                    Outcome& outcome) {
    const auto request = parse<wire::ListSharedPreferencesReq>(payload);
    std::vector<std::pair<std::int64_t, std::pair<QString, QString>>> stamped;
    // Rows marked deleted are not filtered out: a client that syncs by offset learns of a deletion
    // from them. The comparison is strict, so rows stamped exactly at the client's offset are not
    // sent again. Category and key make the order definite among equal stamps.
    auto rows = _db.query("SELECT last_updated, category, key FROM preferences WHERE uid = ? AND "
                          "last_updated > ? ORDER BY last_updated, category, key",
                          link.uid, static_cast<std::int64_t>(request.offset()));
    while (rows.step()) {
        stamped.push_back({rows.int64(0), {rows.text(1), rows.text(2)}});
    }
    // The rows must already be in stamp order here. The query has no LIMIT, so all changes after
    // the offset are read before the page is cut to the configured size.
    const auto page = cutPage(std::move(stamped), request.offset(), _options.pageSize);
    wire::ListSharedPreferencesResp response;
    response.set_offset(page.offset);
    response.set_has_remaining(page.hasRemaining);
    // The page holds just the keys, and the full record is read again for each of them.
    for (const auto& [category, key] : page.rows) {
        *response.add_prefs() = preferenceRecord(link.uid, category, key);
    }
    outcome.payload = bytes(response);
}

void Service::updateSharedPreference(LinkIdentity& link, const QByteArray& payload,
                                     Outcome& outcome) {
    const auto request = parse<wire::UpdateSharedPreferenceReq>(payload);
    const QString category = text(request.pref().category());
    const QString key = text(request.pref().key());
    // Refused before anything is written, since category and key together identify the row within
    // a user's preferences. An empty value is allowed.
    if (category.isEmpty() || key.isEmpty()) {
        throw Refusal(status::kBadRequest, QStringLiteral("A preference needs a category and key"));
    }
    // One statement covers both creating and overwriting. Setting deleted back to 0 revives a
    // preference that was deleted earlier, and the new stamp makes the row show up again for
    // clients that had already synced past it. The conflict clause depends on a unique key over
    // uid, category and key.
    _db.run("INSERT INTO preferences(uid, category, key, value, deleted, last_updated) "
            "VALUES(?, ?, ?, ?, 0, ?) ON CONFLICT(uid, category, key) DO UPDATE SET "
            "value = excluded.value, deleted = 0, last_updated = excluded.last_updated",
            link.uid, category, key, text(request.pref().value()), nextStamp());
    // Read back after the write so that the reply and the notification carry the stamp that was
    // stored.
    wire::UpdateSharedPreferenceResp response;
    *response.mutable_pref() = preferenceRecord(link.uid, category, key);
    outcome.payload = bytes(response);
    wire::SharedPreferenceUpdatedNotif notif;
    *notif.mutable_pref() = response.pref();
    // Preferences belong to one user, so the push is addressed to the caller's own uid.
    pushTo(outcome, link.uid, kSharedPreferenceUpdated, notif);
}

void Service::deleteSharedPreference(LinkIdentity& link, const QByteArray& payload,
                                     Outcome& outcome) {
    const auto request = parse<wire::DeleteSharedPreferenceReq>(payload);
    const QString category = text(request.pref().category());
    const QString key = text(request.pref().key());
    // Counts live rows only, so an unknown preference and one that is already deleted are treated
    // alike. Deleting twice therefore leaves the first deletion's stamp unchanged.
    const bool live = _db.scalar(0,
                                 "SELECT count(*) FROM preferences WHERE uid = ? AND category = ? "
                                 "AND key = ? AND deleted = 0",
                                 link.uid, category, key) > 0;
    if (!live) {
        // Nothing to delete: no new record, so nothing to announce.
        return;
    }
    // The row stays as a marker with its value cleared. Removing it outright would leave
    // listSharedPreferences nothing to report, and a client that was offline would keep the old
    // value.
    _db.run("UPDATE preferences SET deleted = 1, value = '', last_updated = ? WHERE uid = ? AND "
            "category = ? AND key = ? AND deleted = 0",
            nextStamp(), link.uid, category, key);
    // Built after the update, so it carries the deleted flag and the new stamp. No response
    // payload is set for this command.
    wire::SharedPreferenceUpdatedNotif notif;
    *notif.mutable_pref() = preferenceRecord(link.uid, category, key);
    pushTo(outcome, link.uid, kSharedPreferenceUpdated, notif);
}

// ---- events ----

void Service::listEvents(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::ListEventsReq>(payload);
    std::vector<std::pair<std::int64_t, QByteArray>> stamped;
    // Events are paged by creation time, and rowid keeps insertion order among events created at
    // the same moment.
    auto rows = _db.query("SELECT created_at, record FROM events WHERE uid = ? AND created_at > ? "
                          "ORDER BY created_at, rowid",
                          link.uid, static_cast<std::int64_t>(request.offset()));
    while (rows.step()) {
        stamped.emplace_back(rows.int64(0), rows.blob(1));
    }
    const auto page = cutPage(std::move(stamped), request.offset(), _options.pageSize);
    wire::ListEventsResp response;
    response.set_offset(page.offset);
    response.set_has_remaining(page.hasRemaining);
    for (const QByteArray& record : page.rows) {
        // An event is stored as a serialised wire message and is decoded here to become part of
        // the response.
        response.add_events()->ParseFromArray(record.constData(), static_cast<int>(record.size()));
    }
    outcome.payload = bytes(response);
}

// ---- lotteries ----

wire::Lottery Service::lotteryRecord(const QString& id, int uid) {
    // Reads an envelope as seen by `uid`: the viewer affects my_share and nothing else. An unknown
    // id throws, so callers need no check of their own.
    wire::Lottery lottery;
    // The columns are read by index below, and total (5) is read before finished_at (4), so a
    // change to this list must be matched there.
    auto row = _db.query("SELECT dialog_id, message_id, owner_uid, created_at, finished_at, total, "
                         "title, amount, random, include_sender FROM lotteries WHERE id = ?",
                         id);
    if (!row.step()) {
        throw Refusal(status::kNotFound, QStringLiteral("No such envelope"));
    }
    lottery.set_id(id.toStdString());
    lottery.set_dialog_id(row.text(0).toStdString());
    lottery.set_message_id(row.int32(1));
    lottery.set_owner_uid(row.int32(2));
    lottery.set_created_at(row.int64(3));
    lottery.set_total(row.int32(5));
    lottery.set_finished_at(row.int64(4));
    auto* packet = lottery.mutable_red_packet();
    packet->set_title(row.text(6).toStdString());
    packet->set_amount(row.int64(7));
    packet->set_random(row.boolean(8));
    packet->set_include_sender(row.boolean(9));
    // Unclaimed shares have a NULL uid and are left out, so their amounts are not shown before
    // they are drawn. Results come in the order of drawing, with position settling equal stamps.
    auto shares = _db.query("SELECT uid, amount, drawn_at FROM lottery_shares WHERE lottery_id = ? "
                            "AND uid IS NOT NULL ORDER BY drawn_at, position",
                            id);
    int drawn = 0;
    while (shares.step()) {
        auto* share = packet->add_results();
        share->set_uid(shares.int32(0));
        share->set_amount(shares.int64(1));
        share->set_created_at(shares.int64(2));
        // drawLottery tests whether my_share is present to decide if this member has already
        // drawn.
        if (share->uid() == uid) {
            *packet->mutable_my_share() = *share;
        }
        ++drawn;
    }
    // Counted from the claimed rows rather than stored, so it cannot drift from them. drawLottery
    // compares it with the total.
    packet->set_drawn_count(drawn);
    return lottery;
}

// Stores the announcement, the lottery and its shares in that order, then announces the message.
// All checks come before the first write.
void Service::createLottery(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::CreateLotteryReq>(payload);
    const wire::Lottery& asked = request.lottery();
    const QString dialogId = text(asked.dialog_id());
    // Gives the group id of the dialog. Zero is treated as a dialog without a group and refused.
    const int gid = requireParticipant(link.uid, dialogId);
    if (gid == 0) {
        throw Refusal(status::kBadRequest, QStringLiteral("Envelopes go to groups"));
    }
    // Any member of the group may send one.
    if (asked.content_case() != wire::Lottery::kRedPacket) {
        throw Refusal(status::kBadRequest, QStringLiteral("An envelope needs a red packet"));
    }
    const auto& packet = asked.red_packet();
    // The amount must cover one cent per share: 5 shares need at least 5 cents, so an amount of 4
    // is refused. These limits are also what splitAmount relies on.
    if (asked.total() < 1 || asked.total() > kMaxLotteryShares || packet.amount() < asked.total()) {
        throw Refusal(status::kBadRequest, QStringLiteral("Invalid amount or number of shares"));
    }
    wire::Message announcement;
    announcement.set_dialog_id(asked.dialog_id());
    announcement.set_type(wire::MESSAGE_TYPE_LOTTERY);
    announcement.set_sender_uid(link.uid);
    // Stored first because the lottery row needs the message id, by which getLottery finds it, and
    // the timestamp, from which its lifetime runs.
    const wire::Message stored = storeMessage(announcement);

    const QString id = PasswordHasher::randomHex(8);
    const std::int64_t createdAt = stored.timestamp();
    _db.run("INSERT INTO lotteries(id, dialog_id, message_id, owner_uid, created_at, finished_at, "
            "total, title, amount, random, include_sender) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            id, dialogId, stored.message_id(), link.uid, createdAt, createdAt + kLotteryLifetimeMs,
            asked.total(), text(packet.title()), static_cast<std::int64_t>(packet.amount()),
            packet.random(), packet.include_sender());
    // Amounts are settled at creation, so a draw just claims a prepared row and the payouts cannot
    // exceed the amount.
    const auto amounts = splitAmount(packet.amount(), asked.total(), packet.random());
    // The rows name no uid, which leaves them unclaimed. Positions run from 0, and drawLottery
    // hands them out in that order.
    for (std::size_t i = 0; i < amounts.size(); ++i) {
        _db.run("INSERT INTO lottery_shares(lottery_id, position, amount) VALUES(?, ?, ?)", id,
                static_cast<int>(i), amounts[i]);
    }
    // Announced after the lottery and its shares are in place, so that whoever is told of the
    // message can look it up.
    announceMessage(stored, outcome);
    wire::CreateLotteryResp response;
    *response.mutable_lottery() = lotteryRecord(id, link.uid);
    outcome.payload = bytes(response);
}

void Service::drawLottery(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::DrawLotteryReq>(payload);
    const QString id = text(request.lottery_id());
    // Loaded before the membership check because the request names just the lottery, and the
    // dialog to check comes from its row.
    wire::Lottery lottery = lotteryRecord(id, link.uid);
    requireParticipant(link.uid, text(lottery.dialog_id()));
    // The owner takes part only if the envelope was created with include_sender.
    if (lottery.owner_uid() == link.uid && !lottery.red_packet().include_sender()) {
        throw Refusal(status::kForbidden, QStringLiteral("The sender does not draw"));
    }
    // The end time is exclusive: a draw at exactly finished_at is too late.
    const bool open =
        nowMs() < lottery.finished_at() && lottery.red_packet().drawn_count() < lottery.total();
    // One share per member; drawing again, late or from an empty envelope just shows its state.
    if (open && !lottery.red_packet().has_my_share()) {
        // Takes the lowest unclaimed position. The open check has already found fewer claimed
        // shares than the total, so a free row is expected and -1 is just the fallback of the
        // lookup.
        const int position = static_cast<int>(_db.scalar(
            -1,
            "SELECT position FROM lottery_shares WHERE lottery_id = ? AND uid IS NULL ORDER BY "
            "position LIMIT 1",
            id));
        _db.run("UPDATE lottery_shares SET uid = ?, drawn_at = ? WHERE lottery_id = ? AND "
                "position = ?",
                link.uid, nextStamp(), id, position);
        // The copy loaded above predates the claim. Reading again brings my_share and the drawn
        // count up to date for the reply.
        lottery = lotteryRecord(id, link.uid);
    }
    wire::DrawLotteryResp response;
    *response.mutable_lottery() = lottery;
    outcome.payload = bytes(response);
}

void Service::getLottery(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::GetLotteryReq>(payload);
    const QString dialogId = text(request.dialog_id());
    // Membership is checked for the same dialog id that the query below is bound to, so a message
    // id from another dialog does not match.
    requireParticipant(link.uid, dialogId);
    auto row = _db.query("SELECT id FROM lotteries WHERE dialog_id = ? AND message_id = ?",
                         dialogId, request.message_id());
    if (!row.step()) {
        throw Refusal(status::kNotFound, QStringLiteral("No such envelope"));
    }
    wire::GetLotteryResp response;
    *response.mutable_lottery() = lotteryRecord(row.text(0), link.uid);
    outcome.payload = bytes(response);
}

// ---- files: the gateway hands out the file host's URLs; the bytes go over HTTP ----

void Service::uploadFiles(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    // Registers each file and returns its upload plan. Answers are added in request order, so the
    // first answer belongs to the first request.
    const auto request = parse<wire::UploadFilesReq>(payload);
    wire::UploadFilesResp response;
    for (const auto& file : request.reqs()) {
        if (file.file_size() < 0) {
            throw Refusal(status::kBadRequest, QStringLiteral("Invalid file size"));
        }
        const QString fileId = PasswordHasher::randomHex(16);
        // The completed flag is not set here. Until completeFile sets it, downloadFiles reports
        // the file as deleted and duplicateFile passes over it.
        _db.run("INSERT INTO files(file_id, owner_uid, type, size) VALUES(?, ?, ?, ?)", fileId,
                link.uid, static_cast<int>(file.type()),
                static_cast<std::int64_t>(file.file_size()));
        auto* instructions = response.add_resps();
        instructions->set_file_id(fileId.toStdString());
        // The file store decides how the upload is split. Each part tells the client where to send
        // its bytes, with which headers, and which range of the file it covers.
        for (const FileStore::PartInstruction& plan : _files.planUpload(fileId, file.file_size())) {
            auto* part = instructions->add_parts();
            part->set_url(plan.url.toStdString());
            for (const auto& [name, value] : plan.headers) {
                (*part->mutable_headers())[name.toStdString()] = value.toStdString();
            }
            part->set_pos(plan.pos);
            part->set_size(plan.size);
        }
    }
    outcome.payload = bytes(response);
}

void Service::completeFile(LinkIdentity& link, const QByteArray& payload, Outcome&) {
    const auto request = parse<wire::CompleteFileReq>(payload);
    const QString fileId = text(request.file_id());
    // An unknown id yields 0, which does not match a nonzero uid, so a missing file and another
    // user's file get the same answer.
    if (_db.scalar(0, "SELECT owner_uid FROM files WHERE file_id = ?", fileId) != link.uid) {
        throw Refusal(status::kNotFound, QStringLiteral("No such file"));
    }
    // The flag is set after the store confirms the parts, because the other file commands go by
    // the flag alone. Completing a file twice is harmless.
    if (!_files.allPartsArrived(fileId)) {
        throw Refusal(status::kBadRequest, QStringLiteral("Parts missing"));
    }
    _db.run("UPDATE files SET completed = 1 WHERE file_id = ?", fileId);
}

void Service::downloadFiles(LinkIdentity&, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::DownloadFilesReq>(payload);
    wire::DownloadFilesResp response;
    for (const auto& id : request.file_ids()) {
        const QString fileId = text(id);
        auto* answer = response.add_resps();
        answer->set_file_id(id);
        // The fallback 0 covers an unknown id as well as an unfinished upload. Such a file is
        // marked deleted in its own answer, so one bad id does not fail the whole batch.
        if (_db.scalar(0, "SELECT completed FROM files WHERE file_id = ?", fileId) == 0) {
            answer->set_deleted(true);
            continue;
        }
        answer->set_url(_files.downloadUrl(fileId).toStdString());
    }
    outcome.payload = bytes(response);
}

void Service::duplicateFile(LinkIdentity& link, const QByteArray& payload, Outcome& outcome) {
    const auto request = parse<wire::DuplicateFileReq>(payload);
    wire::DuplicateFileResp response;
    for (const auto& id : request.file_ids()) {
        // Ids that are unknown or not completed are skipped, so the caller recognises them by
        // their absence from new_file_ids.
        auto row =
            _db.query("SELECT type, size FROM files WHERE file_id = ? AND completed = 1", text(id));
        if (!row.step()) {
            continue;
        }
        const QString copy = PasswordHasher::randomHex(16);
        // The copy belongs to the caller, not to the owner of the source. It is marked completed
        // at once because no upload will follow.
        _db.run(
            "INSERT INTO files(file_id, owner_uid, type, size, completed) VALUES(?, ?, ?, ?, 1)",
            copy, link.uid, row.int32(0), row.int64(1));
        _files.duplicate(text(id), copy);
        (*response.mutable_new_file_ids())[id] = copy.toStdString();
    }
    outcome.payload = bytes(response);
}

} // namespace gwsim
