#pragma once

#include <QAbstractScrollArea>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

class ChatSearchModel;
class EmptyState;

// One row of a search result list.
struct SearchHitRow {
    std::optional<std::int64_t> avatarId;
    QString title;
    QString subtitle;
    QString time;
    std::function<void()> onTap;
};

// A painted list of search results: only the rows in view are drawn.
class SearchHitsView final : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr double kRowHeight = 74;

    explicit SearchHitsView(QWidget* parent = nullptr);
    ~SearchHitsView() override;

    void setRows(std::vector<SearchHitRow> rows);
    const std::vector<SearchHitRow>& rows() const { return _rows; }
    // The rows drawn by the last paint.
    int paintedRows() const { return _painted; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void updateRange();

    std::vector<SearchHitRow> _rows;
    int _painted = 0;
};

// What the chat list shows while searching with a query: the "Chats" and "Messages" tabs over
// the search model's results.
class ChatSearchPane final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void(const QString& dialogId)> onOpenChat;
        std::function<void(const QString& dialogId, std::int64_t messageId)> onOpenMessage;
    };

    static constexpr double kTabHeight = 40;

    ChatSearchPane(ChatSearchModel& model, Actions actions, QWidget* parent = nullptr);
    ~ChatSearchPane() override;

    void setNow(std::function<QDateTime()> now) { _now = std::move(now); }
    SearchHitsView& list() const { return *_list; }
    QString tabLabel(int tab) const;
    QRectF tabRect(int tab) const;
    bool showsEmpty() const;
    QString emptyText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    void place();

    ChatSearchModel& _model;
    Actions _actions;
    std::function<QDateTime()> _now;
    QPointer<SearchHitsView> _list;
    QPointer<EmptyState> _empty;
};

} // namespace tovik
