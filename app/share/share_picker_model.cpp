/*
 * Keeps what the user has searched, chosen and typed, and derives from it and the flow's state
 * what the window shows. Each flow change first seeds the caption and the preselected chat, then
 * notifies, so listeners read seeded values. Sending and retrying both go through runQueue(),
 * which completes the share once every job has succeeded. The flow is held by reference and must
 * outlive the model.
 */
#include "app/share/share_picker_model.h"

#include <algorithm>

namespace tovik {

SharePickerModel::SharePickerModel(ShareFlow& flow) : _flow(flow) {
    // The flow may already hold a caption and chats, so both seeds also run once here without
    // waiting for a change.
    _listening = vexo::subscribe(_flow, [this] { onFlowChanged(); });
    seedCaption();
    seedPreselection();
}

SharePickerModel::~SharePickerModel() {
    // Ends the weak handles first, so that a runQueue() resumed after this point sees that the
    // model is gone.
    dropWeak();
    _listening();
}

void SharePickerModel::onFlowChanged() {
    seedCaption();
    seedPreselection();
    notifyListeners();
}

void SharePickerModel::seedCaption() {
    if (_captionSeeded || _flow.caption().isEmpty()) {
        return;
    }
    _captionSeeded = true;
    _caption = _flow.caption();
}

void SharePickerModel::seedPreselection() {
    const auto& wanted = _flow.conversationId();
    // The wanted chat may be missing until the dialogs are loaded, so the search repeats at each
    // flow change until it is found. After that it stays off, and a chat the user has unticked is
    // not ticked again.
    if (_preselected || !wanted) {
        return;
    }
    for (const ShareDialog& dialog : _flow.dialogs()) {
        if (dialog.dialogId == *wanted) {
            _preselected = true;
            if (!_selected.contains(*wanted)) {
                _selected << *wanted;
            }
            return;
        }
    }
}

bool SharePickerModel::connecting() const {
    return _flow.state() == ShareState::loading || _flow.state() == ShareState::connecting;
}

bool SharePickerModel::canSend() const {
    const ShareState state = _flow.state();
    // A send is allowed while connecting because the flow can hold it as pending; a pending one
    // blocks a second. Loading does not allow it, although connecting() is true then too.
    return !_selected.isEmpty() && !_flow.pendingSend() &&
           (state == ShareState::ready || state == ShareState::connecting);
}

SharePickerContent SharePickerModel::content() const {
    switch (_flow.state()) {
    case ShareState::loading:
    case ShareState::connecting:
    case ShareState::ready:
        return SharePickerContent::picker;
    case ShareState::sending:
        return SharePickerContent::progress;
    case ShareState::noAuth:
    case ShareState::schemaGate:
    case ShareState::failed:
        break;
    }
    return SharePickerContent::notice;
}

std::optional<ShareNotice> SharePickerModel::notice() const {
    switch (_flow.state()) {
    case ShareState::failed:
        return ShareNotice::couldNotReach;
    case ShareState::schemaGate:
        return ShareNotice::openFirst;
    case ShareState::noAuth:
        return ShareNotice::signInFirst;
    default:
        return std::nullopt;
    }
}

void SharePickerModel::setSearch(const QString& text) {
    // An unchanged text stays silent, which spares the listeners a needless refresh.
    if (text != _search) {
        _search = text;
        notifyListeners();
    }
}

std::vector<ShareDialog> SharePickerModel::visibleDialogs() const {
    // Spaces around the query and letter case do not count: " Ann " finds "Joanna".
    const QString query = _search.trimmed().toLower();
    std::vector<ShareDialog> visible;
    for (const ShareDialog& dialog : _flow.dialogs()) {
        if (query.isEmpty() || dialog.title.toLower().contains(query)) {
            visible.push_back(dialog);
        }
    }
    return visible;
}

ShareEmptyList SharePickerModel::emptyList() const {
    // Asked first, so an account without chats is reported as such even while a query is typed.
    if (_flow.dialogs().empty()) {
        return ShareEmptyList::noConversations;
    }
    return visibleDialogs().empty() ? ShareEmptyList::noResults : ShareEmptyList::none;
}

void SharePickerModel::toggle(const QString& dialogId) {
    // removeOne() tells whether the chat was chosen. Choosing again appends: with A and B chosen,
    // toggling A twice leaves B, A.
    if (!_selected.removeOne(dialogId)) {
        _selected << dialogId;
    }
    notifyListeners();
}

void SharePickerModel::setCaption(const QString& text) {
    if (text != _caption) {
        _caption = text;
        notifyListeners();
    }
}

std::vector<ShareJobRow> SharePickerModel::jobRows() const {
    std::vector<ShareJobRow> rows;
    const ShareSender* sender = _flow.sender();
    if (!sender) {
        return rows;
    }
    for (const ShareJob& job : sender->jobs()) {
        ShareJobRow row;
        row.chatTitle = job.dialogId;
        for (const ShareDialog& dialog : _flow.dialogs()) {
            if (dialog.dialogId == job.dialogId) {
                row.chatTitle = dialog.title;
                break;
            }
        }
        row.fileName = job.item ? job.item->name() : QString();
        row.status = job.status;
        // Without a total there is no fraction, and the check also keeps the division from a zero.
        // 30 of 120 bytes gives 0.25; a count above the total is held at 1.
        if (job.status == ShareJobStatus::uploading && job.totalBytes > 0) {
            row.progress = std::clamp(
                static_cast<double>(job.sentBytes) / static_cast<double>(job.totalBytes), 0.0, 1.0);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool SharePickerModel::showsFailureBar() const {
    return _flow.sender() && _flow.sender()->failedJob();
}

QCoro::Task<void> SharePickerModel::runQueue(QCoro::Task<void> action) {
    // The model can be destroyed while the action runs, so no member may be touched after the wait
    // until this handle has been checked.
    const auto self = vexo::weak(this);
    co_await std::move(action);
    if (!self || _completing) {
        co_return;
    }
    const ShareSender* sender = _flow.sender();
    // A failed job leaves the share open, so that the user can retry or cancel.
    if (sender && sender->done() && !sender->failedJob()) {
        // Set before the wait, so another action that ends meanwhile does not complete the share
        // twice.
        _completing = true;
        notifyListeners();
        co_await _flow.complete();
    }
}

QCoro::Task<void> SharePickerModel::send() {
    if (!canSend()) {
        co_return;
    }
    co_await runQueue(_flow.send(_caption.trimmed(), _selected));
}

QCoro::Task<void> SharePickerModel::retry() {
    co_await runQueue(_flow.retry());
}

QCoro::Task<void> SharePickerModel::cancel() {
    co_await _flow.cancel();
}

} // namespace tovik
