#pragma once

#include "app/pages/home/home_session.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace tovik {

// Runs a job away from the UI thread.
using BackgroundRunner = std::function<void(std::function<void()> job)>;
// The application's thread pool.
BackgroundRunner threadPoolRunner();

// The chat-list search without its widgets: one query over two tabs. "Chats" lists the listed
// dialogs whose title contains the query under full case folding, in list order. "Messages"
// lists stored messages whose preview contains the query (a "%", "_" or backslash matches
// itself), newest first, at most 500, only of listed dialogs. The message query runs on the
// runner; while it runs the query may change again, and only the answer to the newest query
// is ever shown (older answers are dropped, and queries overtaken before they started never
// run).
class ChatSearchModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    enum class Tab { chats, messages };

    ChatSearchModel(HomeSession& session, BackgroundRunner runner);
    ~ChatSearchModel() override;

    const QString& query() const { return _query; }
    void setQuery(const QString& query);
    Tab tab() const { return _tab; }
    void selectTab(Tab tab);

    const std::vector<ListedDialog>& chatResults() const { return _chats; }
    const std::vector<MessageHit>& messageResults() const { return _messages; }
    // Every listed dialog, to name the dialogs of message results.
    std::vector<ListedDialog> listedDialogs() const { return _session.listedDialogs(); }
    // True from a query until its messages have arrived.
    bool searchingMessages() const { return _pendingGeneration != 0; }

private:
    void searchChats();
    void searchMessages();
    void takeMessages(std::uint64_t generation, std::vector<MessageHit> hits);

    HomeSession& _session;
    BackgroundRunner _runner;
    QString _query;
    Tab _tab = Tab::chats;
    std::vector<ListedDialog> _chats;
    std::vector<MessageHit> _messages;
    // Shared with the jobs, which may outlive the model.
    std::shared_ptr<std::atomic<std::uint64_t>> _latest =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t _pendingGeneration = 0;
};

} // namespace tovik
