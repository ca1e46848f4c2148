#pragma once

#include "app/pages/home/home_session.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <set>
#include <vector>

namespace tovik {

class AppLocalizations;

// The time a chat-list row shows for `epochMs` seen at `now` (local time): "09:05" today,
// "3/3" on another day, nothing for 0 or below.
QString chatListTime(std::int64_t epochMs, const QDateTime& now);

// The right-hand column of a row: the time, then the unread badge or, without unread
// messages, the pin mark of a folder that pins the chat.
struct DialogTrailing {
    QString time;
    std::int64_t unread = 0;
    bool pin = false;

    bool empty() const { return time.isEmpty() && unread <= 0 && !pin; }
};
DialogTrailing dialogTrailing(const DialogRow& row, bool pinned, const QDateTime& now);

// The chat list without its widgets: which dialogs show in which order (all of them, or the
// chosen folder's), the folder chips with their dots, and the rows read from the dialogs'
// states. A row is read once and kept until its own dialog state notifies: then only that row
// is read again and `onRowChanged` names it, so one new message repaints one row. The list
// itself notifies only when what it shows changed (order, folders, chips).
class ChatListModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    enum class Empty { none, noChats, noChatsInFolder };
    enum class PinFailure { none, pin, unpin };

    explicit ChatListModel(HomeSession& session);
    ~ChatListModel() override;

    const std::vector<QString>& shownIds() const { return _shown; }
    Empty empty() const;

    // Chips: shown only with folders. Index 0 is "All".
    bool hasFolders() const { return !_folders.empty(); }
    QStringList chipLabels(const AppLocalizations& texts) const;
    int chipIndex() const { return _chipIndex; }
    const std::set<int>& dottedChips() const { return _dotted; }
    void selectChip(int index);
    const std::optional<ChatFolder>& selectedFolder() const { return _selected; }
    bool pinnedInFolder(const QString& dialogId) const;

    // The row of a listed dialog, read on first use and after its state notified. Rows are
    // followed while they are kept; `release` forgets rows that left the view.
    const DialogRow& row(const QString& dialogId, const AppLocalizations& texts);
    void release(const QString& dialogId);
    // The language changed: every row is read again on next use.
    void forgetRows();
    void setOnRowChanged(std::function<void(const QString&)> onRowChanged) {
        _onRowChanged = std::move(onRowChanged);
    }

    // The pin menu of a row inside a folder: pins or unpins the chat there. A failure is kept
    // in `pinFailure` (and notifies) for the screen to word.
    QCoro::Task<void> togglePin(QString dialogId);
    PinFailure pinFailure() const { return _pinFailure; }
    void clearPinFailure() { _pinFailure = PinFailure::none; }

    // Reads the session again; notifies when what shows changed.
    void refresh();
    // Times rows were read from the session (what the repaint tests count).
    int rowReads() const { return _rowReads; }

private:
    struct KeptRow {
        DialogRow row;
        bool stale = false;
        vexo::Unsubscribe unsubscribe;
    };

    void rowNotified(const QString& dialogId);

    HomeSession& _session;
    std::vector<QString> _shown;
    std::vector<ChatFolder> _folders;
    std::optional<ChatFolder> _selected;
    int _chipIndex = 0;
    std::set<int> _dotted;
    bool _anyDialog = false;
    QHash<QString, KeptRow> _rows;
    std::function<void(const QString&)> _onRowChanged;
    PinFailure _pinFailure = PinFailure::none;
    int _rowReads = 0;
};

} // namespace tovik
