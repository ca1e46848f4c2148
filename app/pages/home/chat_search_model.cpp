/*
 * Answers a query in two parts: chat titles are matched at once, messages are searched in a job
 * given to the runner. The job posts its hits back to the application object's thread, where
 * `takeMessages()` stores them and notifies. A counter numbers the message searches, and a job or
 * an answer whose number is no longer the latest is dropped.
 */
#include "app/pages/home/chat_search_model.h"

#include <QCoreApplication>
#include <QSet>
#include <QThreadPool>

namespace tovik {

BackgroundRunner threadPoolRunner() {
    return [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); };
}

ChatSearchModel::ChatSearchModel(HomeSession& session, BackgroundRunner runner)
    : _session(session), _runner(std::move(runner)) {
    // New dialogs and titles show in the chat results while the query stays.
    addDispose(vexo::subscribe(_session.changes(), [this] {
        if (!_query.isEmpty()) {
            searchChats();
            notifyListeners();
        }
    }));
}

ChatSearchModel::~ChatSearchModel() {
    dispose();
}

void ChatSearchModel::setQuery(const QString& query) {
    if (query == _query) {
        return;
    }
    _query = query;
    searchChats();
    searchMessages();
    notifyListeners();
}

void ChatSearchModel::selectTab(Tab tab) {
    if (tab != _tab) {
        _tab = tab;
        notifyListeners();
    }
}

namespace {

// Full case folding: upper-casing first expands the letters whose folding is longer ("ß" to
// "SS"), which simple folding leaves alone.
QString searchFolded(const QString& text) {
    return text.toUpper().toCaseFolded();
}

} // namespace

void ChatSearchModel::searchChats() {
    _chats.clear();
    if (_query.isEmpty()) {
        return;
    }
    const QString folded = searchFolded(_query);
    for (ListedDialog& dialog : _session.listedDialogs()) {
        if (searchFolded(dialog.title).contains(folded)) {
            _chats.push_back(std::move(dialog));
        }
    }
}

void ChatSearchModel::searchMessages() {
    // Counted up even for an empty query, so an answer still on its way cannot fill the cleared
    // results.
    const std::uint64_t generation = ++*_latest;
    MessageSearchFn search = _session.messageSearch();
    if (_query.isEmpty() || !search) {
        _pendingGeneration = 0;
        _messages.clear();
        return;
    }
    // The earlier hits stay in place until the new answer arrives.
    _pendingGeneration = generation;
    const auto self = vexo::weak(this);
    // The job works on its own captures and does not read the model, which may be gone by then;
    // `self` is tested only in the queued call.
    _runner([latest = _latest, generation, term = _query, search = std::move(search), self] {
        if (latest->load() != generation) {
            return; // overtaken before it started
        }
        std::vector<MessageHit> hits;
        try {
            hits = search(term);
        } catch (const std::exception&) {
            hits.clear(); // an unreadable database finds nothing
        }
        // Queued, so the answer comes from the event loop even if the runner ran the job at once.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, hits = std::move(hits)]() mutable {
                if (self) {
                    self->takeMessages(generation, std::move(hits));
                }
            },
            Qt::QueuedConnection);
    });
}

void ChatSearchModel::takeMessages(std::uint64_t generation, std::vector<MessageHit> hits) {
    if (generation != _latest->load()) {
        return; // the answer to an older query
    }
    // Hits from dialogs that are not listed when the answer arrives are left out; the others keep
    // their order.
    QSet<QString> listed;
    for (const ListedDialog& dialog : _session.listedDialogs()) {
        listed.insert(dialog.dialogId);
    }
    _messages.clear();
    for (MessageHit& hit : hits) {
        if (listed.contains(hit.dialogId)) {
            _messages.push_back(std::move(hit));
        }
    }
    // Zero stands for no search under way.
    _pendingGeneration = 0;
    notifyListeners();
}

} // namespace tovik
