/*
 * Turns the session's dialogs and folders into what the chat list shows: the ids in order, the
 * folder chips with their dots, and one kept row per dialog. refresh() recomputes the list and the
 * chips on each session change and notifies only if something visible differs. Rows take a
 * separate path: row() reads one on first use and keeps it, a row change marks it stale and calls
 * `_onRowChanged`, and the next row() reads it again. release() drops a row and its subscription.
 */
#include "app/pages/home/chat_list_model.h"

#include "app/l10n/app_localizations.h"

#include <QTimeZone>

namespace tovik {

// The time is read in the zone of `now`, so that both dates compare in the same zone. The calendar
// day decides, not the distance: at 00:05 on 6 March, a message from 23:59 shows as "3/5". Values
// below 1 count as no time and give an empty string.
QString chatListTime(std::int64_t epochMs, const QDateTime& now) {
    if (epochMs < 1) {
        return {};
    }
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(epochMs, now.timeZone());
    if (at.date() == now.date()) {
        return at.toString(QStringLiteral("HH:mm"));
    }
    return QStringLiteral("%1/%2").arg(at.date().month()).arg(at.date().day());
}

DialogTrailing dialogTrailing(const DialogRow& row, bool pinned, const QDateTime& now) {
    DialogTrailing trailing;
    trailing.time = chatListTime(row.lastUpdated, now);
    // A negative count is treated as 0, so it neither shows a badge nor hides the pin.
    trailing.unread = std::max<std::int64_t>(row.unread, 0);
    trailing.pin = pinned && trailing.unread == 0; // the badge hides the pin mark
    return trailing;
}

namespace {

// Compares the parts of a folder that the list reads directly: chips need key and name, and
// pinnedInFolder() needs the pins. A changed rule is left out, because it shows through the
// folder's dialog ids and dots.
bool sameFolderFrame(const std::vector<ChatFolder>& a, const std::vector<ChatFolder>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].key != b[i].key || a[i].name != b[i].name || a[i].pinned != b[i].pinned) {
            return false;
        }
    }
    return true;
}

} // namespace

ChatListModel::ChatListModel(HomeSession& session) : _session(session) {
    addDispose(vexo::subscribe(_session.changes(), [this] { refresh(); }));
    refresh();
}

ChatListModel::~ChatListModel() {
    // The row callbacks capture `this`, so each must be unsubscribed before the rows go.
    for (auto& kept : _rows) {
        if (kept.unsubscribe) {
            kept.unsubscribe();
        }
    }
    _rows.clear();
    dispose();
}

ChatListModel::Empty ChatListModel::empty() const {
    if (!_shown.empty()) {
        return Empty::none;
    }
    // A selected folder is blamed for the empty list only if the account has some dialog at all.
    return _selected && _anyDialog ? Empty::noChatsInFolder : Empty::noChats;
}

QStringList ChatListModel::chipLabels(const AppLocalizations& texts) const {
    QStringList labels{texts.allChats()};
    for (const ChatFolder& folder : _folders) {
        labels << folder.name;
    }
    return labels;
}

void ChatListModel::selectChip(int index) {
    // Chip 0 is "All" and chip n is folder n - 1. With three folders, chip 3 selects
    // `_folders[2]`, while chip 4 or -1 falls back to "All".
    if (index <= 0 || index > static_cast<int>(_folders.size())) {
        _session.selectFolder(std::nullopt);
    } else {
        _session.selectFolder(_folders[static_cast<std::size_t>(index - 1)].key);
    }
    refresh(); // a store that does not notify on selection still moves the list
}

bool ChatListModel::pinnedInFolder(const QString& dialogId) const {
    return _selected && _selected->pinned.contains(dialogId);
}

void ChatListModel::refresh() {
    const std::vector<ListedDialog> listed = _session.listedDialogs();
    std::vector<ChatFolder> folders = _session.folders();
    std::optional<ChatFolder> selected;
    int chipIndex = 0;
    // A selected key that matches no folder, such as that of a deleted one, leaves `selected`
    // empty, so chip 0 and the full list are shown.
    if (const auto key = _session.selectedFolderKey()) {
        for (std::size_t i = 0; i < folders.size(); ++i) {
            if (folders[i].key == *key) {
                selected = folders[i];
                chipIndex = static_cast<int>(i) + 1;
                break;
            }
        }
    }

    std::vector<QString> shown;
    std::set<int> dotted;
    if (folders.empty() || !selected) {
        shown.reserve(listed.size());
        for (const ListedDialog& dialog : listed) {
            shown.push_back(dialog.dialogId);
        }
    }
    if (!folders.empty()) {
        // Holds only dialogs with unread messages, so the dot search below is one lookup per id.
        // Ids that are not listed are not in it and give no dot.
        QHash<QString, std::int64_t> unread;
        unread.reserve(static_cast<qsizetype>(listed.size()));
        bool anyUnread = false;
        for (const ListedDialog& dialog : listed) {
            if (dialog.unread > 0) {
                unread.insert(dialog.dialogId, dialog.unread);
                anyUnread = true;
            }
        }
        if (anyUnread) {
            dotted.insert(0);
        }
        for (std::size_t i = 0; i < folders.size(); ++i) {
            const bool isSelected = selected && folders[i].key == selected->key;
            // Asking the session for a folder's ids is skipped when the answer could change
            // neither the dots nor the shown list.
            if (!anyUnread && !isSelected) {
                continue; // no dot to find and no list to show
            }
            std::vector<QString> ids = _session.folderDialogIds(folders[i]);
            for (const QString& id : ids) {
                if (unread.contains(id)) {
                    dotted.insert(static_cast<int>(i) + 1);
                    break;
                }
            }
            // The ids are moved out only after the dot search has finished with them.
            if (isSelected) {
                shown = std::move(ids);
            }
        }
    }

    // This must be computed before the members below are overwritten. `_anyDialog` takes part
    // because empty() depends on it even when the shown list stays empty. The members are stored
    // in any case, so togglePin() works on the latest folder.
    const bool changed = shown != _shown || !sameFolderFrame(folders, _folders) ||
                         chipIndex != _chipIndex || dotted != _dotted ||
                         selected.has_value() != _selected.has_value() ||
                         _anyDialog != !listed.empty();
    _shown = std::move(shown);
    _folders = std::move(folders);
    _selected = std::move(selected);
    _chipIndex = chipIndex;
    _dotted = std::move(dotted);
    _anyDialog = !listed.empty();
    if (changed) {
        notifyListeners();
    }
}

// `texts` is used only when the row is read, so after a language change the kept rows need
// forgetRows() first. The returned reference points into the kept entry and ends with release() of
// that id.
const DialogRow& ChatListModel::row(const QString& dialogId, const AppLocalizations& texts) {
    auto kept = _rows.find(dialogId);
    if (kept == _rows.end()) {
        kept = _rows.insert(dialogId, KeptRow{});
        kept->stale = true;
        // The session may have no emitter for a row; such a row becomes stale only through
        // forgetRows().
        if (vexo::Emitter* changes = _session.rowChanges(dialogId)) {
            kept->unsubscribe =
                vexo::subscribe(*changes, [this, dialogId] { rowNotified(dialogId); });
        }
    }
    if (kept->stale) {
        kept->row = _session.row(dialogId, texts);
        kept->stale = false;
        ++_rowReads;
    }
    return kept->row;
}

void ChatListModel::release(const QString& dialogId) {
    const auto kept = _rows.find(dialogId);
    if (kept == _rows.end()) {
        return;
    }
    if (kept->unsubscribe) {
        kept->unsubscribe();
    }
    _rows.erase(kept);
}

// Only marks the rows, without notifying; the subscriptions stay, and each row is read again when
// next asked for.
void ChatListModel::forgetRows() {
    for (auto& kept : _rows) {
        kept.stale = true;
    }
}

void ChatListModel::rowNotified(const QString& dialogId) {
    const auto kept = _rows.find(dialogId);
    if (kept == _rows.end()) {
        return;
    }
    // Marked before the callback runs, so a listener that calls row() right away gets the new
    // data.
    kept->stale = true;
    if (_onRowChanged) {
        _onRowChanged(dialogId);
    }
}

QCoro::Task<void> ChatListModel::togglePin(QString dialogId) {
    if (!_selected) {
        co_return; // no pin menu under "All"
    }
    // The folder is copied because a refresh() during the wait may replace `_selected`. The
    // direction is also fixed here, so that a failure is reported for the action that was asked
    // for.
    const ChatFolder folder = *_selected;
    const bool pin = !folder.pinned.contains(dialogId);
    const auto self = vexo::weak(this);
    try {
        co_await _session.pinInFolder(folder, dialogId, pin);
    } catch (const std::exception&) {
        // The model may be destroyed while the task waits, so `self` is checked before any member
        // is touched.
        if (!self) {
            co_return;
        }
        _pinFailure = pin ? PinFailure::pin : PinFailure::unpin;
        // The list itself has not changed, so refresh() might stay silent; listeners are told
        // directly to look at the failure.
        notifyListeners();
        co_return;
    }
    if (self) {
        refresh();
    }
}

} // namespace tovik
