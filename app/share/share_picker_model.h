#pragma once

// The share window without its widgets: the search and the chats it leaves, the chosen chats in
// the order they were chosen, the caption seeded once from the shared text, what the window
// shows by the share's state, the job rows of the progress view, and the one "complete".

#include "app/share/share_flow.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace tovik {

enum class SharePickerContent { picker, progress, notice };
enum class ShareNotice { couldNotReach, openFirst, signInFirst };
enum class ShareEmptyList { none, noConversations, noResults };

// One row of the progress view.
struct ShareJobRow {
    QString chatTitle; // the chat's title, or its dialog id when the account has no such chat
    QString fileName;  // empty for a text-only job
    ShareJobStatus status = ShareJobStatus::queued;
    // Upload progress in [0, 1] once the upload has reported a total; none before.
    std::optional<double> progress;

    friend bool operator==(const ShareJobRow&, const ShareJobRow&) = default;
};

class SharePickerModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    explicit SharePickerModel(ShareFlow& flow);
    ~SharePickerModel() override;

    ShareFlow& flow() const { return _flow; }

    // The bar.
    bool connecting() const;
    bool canSend() const;

    SharePickerContent content() const;
    std::optional<ShareNotice> notice() const;

    // The picker.
    const QString& search() const { return _search; }
    void setSearch(const QString& text);
    std::vector<ShareDialog> visibleDialogs() const;
    ShareEmptyList emptyList() const;
    const QStringList& selected() const { return _selected; }
    bool isSelected(const QString& dialogId) const { return _selected.contains(dialogId); }
    void toggle(const QString& dialogId);
    const QString& caption() const { return _caption; }
    void setCaption(const QString& text);

    // The progress view.
    std::vector<ShareJobRow> jobRows() const;
    bool showsFailureBar() const;

    // What the user does; each completes when its work has settled.
    QCoro::Task<void> send();
    QCoro::Task<void> retry();
    QCoro::Task<void> cancel();
    bool completing() const { return _completing; }

private:
    void onFlowChanged();
    void seedCaption();
    void seedPreselection();
    // Waits for the action, then finishes the share once every job has been sent.
    QCoro::Task<void> runQueue(QCoro::Task<void> action);

    ShareFlow& _flow;
    vexo::Unsubscribe _listening;
    QString _search;
    QString _caption;
    QStringList _selected;
    bool _preselected = false;
    bool _captionSeeded = false;
    bool _completing = false;
};

} // namespace tovik
