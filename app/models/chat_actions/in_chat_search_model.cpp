/*
 * Runs a debounced search over one dialog's stored messages and collects the pages it finds. Text
 * goes from setText through a timer to fire, read runs the query on the worker, and the answer is
 * queued back to the application object's thread, where takeFirstPage or takeNextPage stores it.
 * The job gets its own copies of the search function, query and cursor, so it does not touch the
 * model. _sequence ties answers to the text: setText raises it, and an answer started before the
 * latest raise is dropped.
 */
#include "app/models/chat_actions/in_chat_search_model.h"

#include "app/core/db/local_db.h"
#include "app/core/records/record_extensions.h"
#include "vexo/src/core/time_context.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QThreadPool>
#include <qcoro/qcorotask.h>

namespace tovik {

InChatSearchWorker inChatSearchThreadPool() {
    return [](std::function<void()> job) { QThreadPool::globalInstance()->start(std::move(job)); };
}

InChatSearchFn storedInChatSearch(QString dataRoot, std::int64_t uid, QString dialogId) {
    // The values are captured by copy because the search runs later on a worker thread. The
    // connection lives for one call and closes when the page is returned.
    return [dataRoot = std::move(dataRoot), uid, dialogId = std::move(dialogId)](
               const QString& query, const std::optional<db::SearchKey>& after) {
        // The open completes without suspending; waiting spins no loop.
        const std::unique_ptr<db::LocalDb> db =
            QCoro::waitFor(db::LocalDb::openReadOnly(uid, dataRoot));
        db::TextSearchPage found = db->searchTextMessages(query, after, dialogId);
        InChatSearchPage page;
        page.hits.reserve(found.hits.size());
        for (db::StoredMessage& stored : found.hits) {
            page.hits.push_back(std::move(stored.message));
        }
        page.next = std::move(found.next);
        return page;
    };
}

InChatSearchModel::InChatSearchModel(InChatSearchFn search, InChatSearchWorker worker)
    : _search(std::move(search)), _worker(std::move(worker)) {}

InChatSearchModel::~InChatSearchModel() {
    dispose();
}

InChatSearchModel::Body InChatSearchModel::body() const {
    // A running first page wins over held results, so a new query shows loading although the
    // previous hits are still stored.
    if (_pending) {
        return Body::loading;
    }
    if (!_results) {
        return Body::blank;
    }
    return _results->hits.empty() ? Body::noMessages : Body::hits;
}

void InChatSearchModel::setText(const QString& text) {
    _debounce.reset();
    // Raised here and not in fire, so that answers arriving during the pause are already stale: a
    // read started at 4 finds 5 and is dropped. A _pending left by that read stays set until the
    // next first page answers or the text is cleared.
    ++_sequence;
    const QString query = text.trimmed();
    if (query.isEmpty()) {
        _pending.reset();
        _results.reset();
        notifyListeners();
        return;
    }
    const auto self = vexo::weak(this);
    _debounce = vexo::timers().oneShot(kDebounce, [self, query] {
        if (self) {
            self->fire(query);
        }
    });
}

void InChatSearchModel::read(QString query, std::optional<db::SearchKey> after,
                             std::function<void(Answer)> done) {
    _worker([search = _search, query = std::move(query), after = std::move(after),
             done = std::move(done)]() mutable {
        Answer answer;
        // A failed search must not throw out of the worker's job, so the exception travels back as
        // the other alternative of Answer.
        try {
            answer = search(query, after);
        } catch (...) {
            answer = std::current_exception();
        }
        // Queued on the application object, so that done, with its weak pointer check and its
        // changes to the model, runs in that thread's event loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [done = std::move(done), answer = std::move(answer)]() mutable {
                done(std::move(answer));
            },
            Qt::QueuedConnection);
    });
}

namespace {

void logInChatSearchFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        qDebug("[chat] search failed: %s", error.what());
    } catch (...) {
        qDebug("[chat] search failed");
    }
}

} // namespace

void InChatSearchModel::fire(QString query) {
    _pending = query;
    notifyListeners();
    const auto self = vexo::weak(this);
    const std::uint64_t sequence = _sequence;
    read(query, std::nullopt, [self, sequence, query](Answer answer) {
        if (self && self->_sequence == sequence) {
            self->takeFirstPage(query, std::move(answer));
        }
    });
}

void InChatSearchModel::takeFirstPage(QString query, Answer answer) {
    // Cleared before the outcome is looked at, so that a failure ends the loading state too. The
    // older results then show again, or the blank body when there were none.
    _pending.reset();
    if (auto* failure = std::get_if<std::exception_ptr>(&answer)) {
        logInChatSearchFailure(*failure);
        notifyListeners();
        return;
    }
    auto& page = std::get<InChatSearchPage>(answer);
    // The hits are copied, not moved, because onHitsAdded still reads them from the page below.
    _results = Results{std::move(query), page.hits, std::move(page.next)};
    ++_resultsSerial;
    notifyListeners();
    if (onHitsAdded && !page.hits.empty()) {
        onHitsAdded(page.hits);
    }
}

void InChatSearchModel::readMore() {
    // Without a cursor the last page has been reached. The flag keeps repeated scroll events from
    // reading the same page twice.
    if (!_results || !_results->next || _loadingMore) {
        return;
    }
    _loadingMore = true;
    notifyListeners();
    const auto self = vexo::weak(this);
    const std::uint64_t sequence = _sequence;
    read(_results->query, _results->next, [self, sequence](Answer answer) {
        if (!self) {
            return;
        }
        // Cleared before the sequence check: a stale answer that left it set would block readMore
        // for good.
        self->_loadingMore = false;
        if (self->_sequence == sequence) {
            self->takeNextPage(std::move(answer));
        } else {
            self->notifyListeners();
        }
    });
}

void InChatSearchModel::takeNextPage(Answer answer) {
    if (auto* failure = std::get_if<std::exception_ptr>(&answer)) {
        logInChatSearchFailure(*failure);
        notifyListeners();
        return;
    }
    auto& page = std::get<InChatSearchPage>(answer);
    // _results is set here: only an empty setText clears it, and that also raises _sequence, so
    // the answer would not have got this far.
    _results->hits.insert(_results->hits.end(), page.hits.begin(), page.hits.end());
    // Moved on only after success, so after a failure the next readMore asks for the same page
    // again.
    _results->next = std::move(page.next);
    notifyListeners();
    if (onHitsAdded && !page.hits.empty()) {
        onHitsAdded(page.hits);
    }
}

InChatSearchRow inChatSearchRowOf(const proto::Message& hit, const QString& query,
                                  std::int64_t myUid, const QDateTime& now) {
    InChatSearchRow row;
    const auto content = proto::contentOf(hit.content().toByteArray());
    if (!content) {
        return row;
    }
    const auto* text = std::get_if<proto::ContentContentText>(&content->content());
    if (!text) {
        return row;
    }
    // "one  \n\n two" becomes "one two", while runs of blanks without a line break stay as they
    // are.
    static const QRegularExpression kInChatSearchLineBreak(QStringLiteral("\\s*\\n\\s*"));
    row.shows = true;
    row.isOwn = hit.senderUid() == myUid;
    row.snippet =
        QString(text->text.text()).replace(kInChatSearchLineBreak, QStringLiteral(" ")).trimmed();
    // Searched in the folded snippet, not in the original text, so that the ranges fit what the
    // row shows.
    row.matches = searchMatches(row.snippet, query);
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(hit.timestamp()).toLocalTime();
    // Whole dates are compared, so the same day of another year is not taken for today. 5 March
    // gives "3/5", without padding or year.
    if (at.date() == now.toLocalTime().date()) {
        row.time = at.toString(QStringLiteral("HH:mm"));
    } else {
        row.time = QStringLiteral("%1/%2").arg(at.date().month()).arg(at.date().day());
    }
    return row;
}

} // namespace tovik
