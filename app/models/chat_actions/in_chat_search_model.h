#pragma once

#include "app/core/db/message_records.h"
#include "app/models/text_entities.h"
#include "shared/proto/messages/common_data.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace tovik {

class AppLocalizations;

// One page of the in-chat search: at most 50 hits, newest first, and where the next page
// continues (none when no more hits follow).
struct InChatSearchPage {
    std::vector<proto::Message> hits;
    std::optional<db::SearchKey> next;
};

// Reads one page for a query below a cursor (none: from the newest). Runs away from the UI
// thread, so it must open its own connection.
using InChatSearchFn = std::function<InChatSearchPage(const QString& query,
                                                      const std::optional<db::SearchKey>& after)>;

// Runs a job away from the UI thread.
using InChatSearchWorker = std::function<void(std::function<void()> job)>;
// The application's thread pool.
InChatSearchWorker inChatSearchThreadPool();

// The stored text messages of one dialog, from a read-only connection of its own opened per
// page in the account database of `uid` under `dataRoot`.
InChatSearchFn storedInChatSearch(QString dataRoot, std::int64_t uid, QString dialogId);

// The search view of the chat screen without its widgets. Typing restarts a 250 ms pause; when
// it passes, one query runs off the UI thread for the trimmed text. Only the answer to the
// newest text is ever shown: an answer that arrives after the text changed (or was cleared) is
// dropped. Further pages load on `readMore`, one at a time. A failed read clears the busy state
// and keeps what was shown, so that typing or scrolling again retries it.
class InChatSearchModel final : public vexo::Emitter, public vexo::HasWeak {
public:
    static constexpr std::chrono::milliseconds kDebounce{250};

    struct Results {
        QString query;
        std::vector<proto::Message> hits;
        std::optional<db::SearchKey> next;
    };

    // What the body below the field shows.
    enum class Body { blank, loading, hits, noMessages };

    InChatSearchModel(InChatSearchFn search, InChatSearchWorker worker);
    ~InChatSearchModel() override;

    // The field's text changed.
    void setText(const QString& text);
    // The result list was scrolled near its end: loads the next page when there is one.
    void readMore();

    // The query being searched, while its first page is read.
    const std::optional<QString>& pending() const { return _pending; }
    const std::optional<Results>& results() const { return _results; }
    bool loadingMore() const { return _loadingMore; }
    Body body() const;
    // Moves whenever a first page replaces the results (further pages only add to them).
    std::uint64_t resultsSerial() const { return _resultsSerial; }

    // Hits that just joined the results, so that their senders can be named.
    std::function<void(const std::vector<proto::Message>& added)> onHitsAdded;

private:
    using Answer = std::variant<InChatSearchPage, std::exception_ptr>;

    void fire(QString query);
    void read(QString query, std::optional<db::SearchKey> after, std::function<void(Answer)> done);
    void takeFirstPage(QString query, Answer answer);
    void takeNextPage(Answer answer);

    InChatSearchFn _search;
    InChatSearchWorker _worker;
    vexo::TimerPtr _debounce;
    std::uint64_t _sequence = 0;
    std::optional<QString> _pending;
    std::optional<Results> _results;
    bool _loadingMore = false;
    std::uint64_t _resultsSerial = 0;
};

// What one hit shows in its row.
struct InChatSearchRow {
    bool shows = false; // only text messages make a row
    bool isOwn = false; // shown as "You" without a tag
    QString snippet;
    std::vector<TextRange> matches;
    QString time;
};

// The row of a hit: its text with the blanks around line breaks folded into one space, the
// query's matches in it, and its local time: "HH:mm" on the current day, else "M/d".
InChatSearchRow inChatSearchRowOf(const proto::Message& hit, const QString& query,
                                  std::int64_t myUid, const QDateTime& now);

} // namespace tovik
