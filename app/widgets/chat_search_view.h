#pragma once

#include "app/models/chat_actions/in_chat_search_model.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace tovik {

class EmptyState;
class PageScrollBody;
class MessageSearchRow;
class SearchField;

// The chat screen's search over an `InChatSearchModel`: the search field ("Search") at the top
// and below it, by the model's state, nothing, three skeleton rows while a query runs, the hits
// newest first (further pages load as the list nears its end), or "No messages found". A click
// on a hit calls `openHit` with it and the query it answers.
class ChatSearchView final : public QWidget {
    Q_OBJECT

public:
    // How a hit's sender shows in its row; the page knows the users.
    struct Sender {
        QString name;
        QWidget* avatar = nullptr; // taken as a child
        QWidget* tag = nullptr;    // optional, taken as a child
    };
    struct Settings {
        std::int64_t myUid = 0;
        // `isOwn`: the signed-in user's own hit, shown as "You" without a tag.
        std::function<Sender(const proto::Message& hit, bool isOwn)> senderOf;
        std::function<void(const proto::Message& hit, const QString& query)> openHit;
    };

    static constexpr double kFieldPaddingX = 16;
    static constexpr double kFieldPaddingY = 8;
    static constexpr int kSkeletonRows = 3;

    ChatSearchView(InChatSearchModel& model, Settings settings, QWidget* parent = nullptr);
    ~ChatSearchView() override;

    SearchField& field() const { return *_field; }
    // The shown rows, newest hit first.
    const std::vector<QPointer<MessageSearchRow>>& rows() const { return _rows; }
    // The scrolling list of hits.
    PageScrollBody* list() const { return _list; }
    EmptyState* emptyState() const { return _empty; }
    // The skeleton rows shown while a query runs.
    QWidget* loading() const { return _loading; }

    // Builds the rows again, so that senders named since show their names.
    void refreshSenders();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void modelChanged();
    void showBody(QWidget* body);
    void rebuildRows(bool fromStart);
    void readMoreWhenNearEnd();
    void layOut();

    InChatSearchModel& _model;
    Settings _settings;
    SearchField* _field = nullptr;
    PageScrollBody* _list = nullptr;
    QWidget* _column = nullptr;
    QVBoxLayout* _rowsLayout = nullptr;
    EmptyState* _empty = nullptr;
    QWidget* _loading = nullptr;
    QWidget* _shown = nullptr;
    std::vector<QPointer<MessageSearchRow>> _rows;
    std::uint64_t _rowsSerial = 0;
};

} // namespace tovik
