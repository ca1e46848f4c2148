/*
 * Declares a widget that turns a search model's results into clickable rows and passes clicks on
 * to callbacks given at construction.
 */
#pragma once

#include "app/pages/home/search_hits_view.h"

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

// What the chat list shows while searching with a query: the "Chats" and "Messages" tabs over
// the search model's results.
class ChatSearchPane final : public QWidget {
    Q_OBJECT

public:
    // Either callback may be left empty; clicking such a row then does nothing.
    struct Actions {
        std::function<void(const QString& dialogId)> onOpenChat;
        std::function<void(const QString& dialogId, std::int64_t messageId)> onOpenMessage;
    };

    static constexpr double kTabHeight = 40;

    ChatSearchPane(ChatSearchModel& model, Actions actions, QWidget* parent = nullptr);
    ~ChatSearchPane() override;

    // Takes effect at the next refresh, as setting the clock does not rebuild the rows. Without
    // one, the system time is used.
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

    // Not owned; it must outlive the pane.
    ChatSearchModel& _model;
    Actions _actions;
    std::function<QDateTime()> _now;
    QPointer<SearchHitsView> _list;
    // Null until a search first comes up empty.
    QPointer<EmptyState> _empty;
};

} // namespace tovik
