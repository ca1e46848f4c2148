/*
 * Answers the home session interface from public fields that a test sets and reads directly.
 * Selecting a folder, or saving, deleting or pinning without a stored failure, updates those
 * fields and then notifies `_changes`, so listeners find the new state. Writing to a field
 * directly tells nobody; a test that does so under a live screen calls notify() afterwards. Rows
 * enter through add(), which also makes the signal that rowChanges() hands out and changeRow()
 * fires.
 */
#pragma once

#include "app/pages/home/home_session.h"
#include "vexo/src/core/emitter.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

namespace tovik::test {

// A home session held in memory: dialogs in list order with their rows, folders, and a message
// search the test supplies. Each dialog has its own change signal, as each dialog state does.
class FakeHomeSession final : public HomeSession {
public:
    vexo::Emitter& changes() override { return _changes; }
    // Null for a dialog that did not come through add(). The emitter stays owned by this session,
    // so callers must not delete it.
    vexo::Emitter* rowChanges(const QString& dialogId) override {
        const auto found = _rowSignals.find(dialogId);
        return found == _rowSignals.end() ? nullptr : found->second.get();
    }
    std::optional<OwnUser> ownUser() const override { return own; }
    std::vector<ListedDialog> listedDialogs() const override {
        std::vector<ListedDialog> listed;
        for (const DialogRow& row : rows) {
            listed.push_back({row.dialogId, row.unread, row.title, row.avatarId});
        }
        return listed;
    }
    DialogRow row(const QString& dialogId, const AppLocalizations&) override {
        // Counts the read even when the id is unknown; a first read starts from zero because the
        // map creates the entry.
        ++rowReads[dialogId];
        for (const DialogRow& row : rows) {
            if (row.dialogId == dialogId) {
                return row;
            }
        }
        // An unknown id is no error: the caller gets a row with just its id filled in.
        return DialogRow{dialogId};
    }
    std::vector<ChatFolder> folders() const override { return folderList; }
    std::optional<QString> selectedFolderKey() const override { return selected; }
    void selectFolder(const std::optional<QString>& key) override {
        // The key is stored without checking that a folder has it, and listeners are told even
        // when it equals the old one.
        selected = key;
        _changes.notifyListeners();
    }
    // Pinned dialogs come first in pin order, then the included ones in list order. With rows A,
    // B, C, pins [B] and included ids [C, A, B], the result is [B, A, C]. Pinned ids are returned
    // even without a row, while included ids without one drop out. The folder's chat types play no
    // part here.
    std::vector<QString> folderDialogIds(const ChatFolder& folder) const override {
        std::vector<QString> ids(folder.pinned.begin(), folder.pinned.end());
        const QSet<QString> included(folder.include.dialogIds.begin(),
                                     folder.include.dialogIds.end());
        const QSet<QString> pinned(folder.pinned.begin(), folder.pinned.end());
        for (const DialogRow& row : rows) {
            if (included.contains(row.dialogId) && !pinned.contains(row.dialogId)) {
                ids.push_back(row.dialogId);
            }
        }
        return ids;
    }
    QCoro::Task<void> saveFolder(ChatFolder folder) override {
        // Counted before the failure check, so `saves` is the number of attempts, failed ones
        // included.
        ++saves;
        if (saveFailure) {
            // Thrown inside a coroutine, so the exception is kept in the task and reaches the
            // caller when it awaits the result.
            std::rethrow_exception(saveFailure);
        }
        // The key decides between replacing and adding: a known folder keeps its place in the
        // list, a new one goes to the end. The search finishes before `folder` is moved from,
        // since the lambda reads its key.
        const auto kept =
            std::find_if(folderList.begin(), folderList.end(),
                         [&folder](const ChatFolder& f) { return f.key == folder.key; });
        if (kept != folderList.end()) {
            *kept = std::move(folder);
        } else {
            folderList.push_back(std::move(folder));
        }
        _changes.notifyListeners();
        co_return;
    }
    QCoro::Task<void> deleteFolder(ChatFolder folder) override {
        // Counts attempts, as `saves` does.
        ++deletes;
        if (deleteFailure) {
            std::rethrow_exception(deleteFailure);
        }
        // A key that matches nothing leaves the list as it is, yet listeners are still told.
        std::erase_if(folderList, [&folder](const ChatFolder& f) { return f.key == folder.key; });
        _changes.notifyListeners();
        co_return;
    }
    QCoro::Task<void> pinInFolder(ChatFolder folder, QString dialogId, bool pin) override {
        if (pinFailure) {
            std::rethrow_exception(pinFailure);
        }
        // Edits the stored folder; the one passed in serves just for its key, so other differences
        // in it are ignored.
        for (ChatFolder& kept : folderList) {
            if (kept.key == folder.key) {
                if (pin) {
                    // The latest pin goes to the front; unpinning removes all copies of the id.
                    kept.pinned.prepend(dialogId);
                } else {
                    kept.pinned.removeAll(dialogId);
                }
            }
        }
        _changes.notifyListeners();
        co_return;
    }
    MessageSearchFn messageSearch() const override { return search; }

    // Adds a dialog at the end of the list.
    DialogRow& add(DialogRow row) {
        // Made before the row is moved from, because the key is read from it. Add each id once: a
        // second add replaces the emitter and leaves pointers from rowChanges() dangling. The
        // returned reference lasts until `rows` next grows or is reordered.
        _rowSignals[row.dialogId] = std::make_unique<vexo::PublicEmitter>();
        rows.push_back(std::move(row));
        return rows.back();
    }
    // Changes a row and tells its listeners; `toTop` moves it first, as a new message does.
    void changeRow(const QString& dialogId, const std::function<void(DialogRow&)>& change,
                   bool toTop = false) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].dialogId == dialogId) {
                change(rows[i]);
                if (toTop) {
                    // Copied out before the erase, which shifts the later rows down. Changing C to
                    // the top of A, B, C gives C, A, B; the loop then stops, as `i` no longer
                    // points at the changed row.
                    DialogRow moved = rows[i];
                    rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
                    rows.insert(rows.begin(), std::move(moved));
                }
                break;
            }
        }
        // As the account does: the list hears of every change, then the row's own listeners.
        _changes.notifyListeners();
        // Throws std::out_of_range for an id that was not added, after the list's listeners have
        // already been told.
        _rowSignals.at(dialogId)->notifyListeners();
    }
    void notify() { _changes.notifyListeners(); }

    std::vector<DialogRow> rows;
    std::vector<ChatFolder> folderList;
    std::optional<QString> selected;
    std::optional<OwnUser> own = OwnUser{7, QStringLiteral("Alice"), std::nullopt};
    MessageSearchFn search;
    // Null lets the call succeed. Once set, a failure repeats on each call until the test clears
    // it.
    std::exception_ptr saveFailure;
    std::exception_ptr pinFailure;
    std::exception_ptr deleteFailure;
    int saves = 0;
    int deletes = 0;
    std::map<QString, int> rowReads;

private:
    vexo::PublicEmitter _changes;
    // Held by pointer so that an emitter handed out stays at its address while other dialogs are
    // added.
    std::map<QString, std::unique_ptr<vexo::PublicEmitter>> _rowSignals;
};

// A row of a one-to-one dialog with `uid`.
inline DialogRow directRow(const QString& id, const QString& title, std::int64_t uid,
                           const QString& preview = {}, std::int64_t lastUpdated = 0,
                           std::int64_t unread = 0) {
    DialogRow row;
    row.dialogId = id;
    row.title = title;
    row.preview = preview;
    // The user id doubles as the avatar id.
    row.avatarId = uid;
    row.lastUpdated = lastUpdated;
    row.unread = unread;
    return row;
}

} // namespace tovik::test
