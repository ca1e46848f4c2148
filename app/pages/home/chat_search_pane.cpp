/*
 * Shows the results of a chat search as two tabs over one list. A notification from the model or
 * from the current language leads to refresh(), which rebuilds the rows from the model, chooses
 * between the list and a "nothing found" page, then calls place() and repaints the tab strip. A
 * click on the strip only tells the model which tab is wanted; the pane relies on the model's
 * notification to redraw. The chosen tab is not copied here, so rows and painting both read it
 * from the model.
 */
#include "app/pages/home/chat_search_pane.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/pages/home/chat_list_model.h"
#include "app/pages/home/chat_search_model.h"
#include "app/widgets/empty_state.h"
#include "vexo/src/ui/lifetime.h"

#include <QMouseEvent>
#include <QPainter>

namespace tovik {

ChatSearchPane::ChatSearchPane(ChatSearchModel& model, Actions actions, QWidget* parent)
    : QWidget(parent), _model(model), _actions(std::move(actions)) {
    _list = new SearchHitsView(this);
    _list->setObjectName(QStringLiteral("SearchHits"));
    // Both callbacks capture this, so the subscriptions are tied to the widget's lifetime. The
    // model is held by reference and has to outlive the pane.
    vexo::disposeBy(vexo::subscribe(_model, [this] { refresh(); }), vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { refresh(); }),
                    vexo::lifetimeOf(*this));
    refresh();
}

ChatSearchPane::~ChatSearchPane() = default;

QString ChatSearchPane::tabLabel(int tab) const {
    return tab == 0 ? l10n().chatsTab() : l10n().searchMessagesTab();
}

// Halves the width as a double, so a width of 301 gives two tabs of 150.5 that meet without a gap.
// mouseReleaseEvent() splits clicks at the same point, so the two must change together.
QRectF ChatSearchPane::tabRect(int tab) const {
    return {tab * width() / 2.0, 0, width() / 2.0, kTabHeight};
}

// Asks isHidden() rather than isVisible(), so the answer holds even while the pane itself is not
// on screen.
bool ChatSearchPane::showsEmpty() const {
    return _empty && !_empty->isHidden();
}

QString ChatSearchPane::emptyText() const {
    return showsEmpty() ? _empty->settings().title : QString();
}

void ChatSearchPane::refresh() {
    // Read once per refresh, so that the message times are all formatted against the same moment.
    const QDateTime now = _now ? _now() : QDateTime::currentDateTime();
    std::vector<SearchHitRow> rows;
    const bool chats = _model.tab() == ChatSearchModel::Tab::chats;
    if (chats) {
        for (const ListedDialog& dialog : _model.chatResults()) {
            // The row's callback copies the handler and the id, since dialog refers into the
            // model's results, which can be replaced while the row still exists.
            rows.push_back(SearchHitRow{std::nullopt,
                                        dialog.title,
                                        {},
                                        {},
                                        [open = _actions.onOpenChat, id = dialog.dialogId] {
                                            if (open) {
                                                open(id);
                                            }
                                        }});
        }
    } else {
        QHash<QString, QString> titles;
        for (const ListedDialog& dialog : _model.chatResults()) {
            titles.insert(dialog.dialogId, dialog.title);
        }
        for (const MessageHit& hit : _model.messageResults()) {
            rows.push_back(SearchHitRow{
                std::nullopt, titles.value(hit.dialogId, hit.dialogId), hit.preview,
                chatListTime(hit.timestamp, now),
                [open = _actions.onOpenMessage, id = hit.dialogId, message = hit.messageId] {
                    if (open) {
                        open(id, message);
                    }
                }});
        }
    }
    // An empty "Messages" tab counts as "nothing found" only once the search has ended; until then
    // the blank list stays, so the page does not flash up between query and answer. This has to be
    // worked out before rows is moved from.
    const bool none = rows.empty() && !(!chats && _model.searchingMessages());
    _list->setRows(std::move(rows));
    if (none) {
        EmptyState::Settings settings{DesignIcons::search,
                                      chats ? l10n().noResults() : l10n().noMessagesFound(),
                                      std::nullopt, std::nullopt, false};
        // Built at the first empty result and then reused, hidden in between, so it may be null or
        // hold an old title.
        if (!_empty) {
            _empty = new EmptyState(std::move(settings), this);
        } else {
            _empty->setSettings(std::move(settings));
        }
        _empty->show();
        _list->hide();
    } else {
        if (_empty) {
            _empty->hide();
        }
        _list->show();
    }
    // A newly built empty page has no geometry of its own until this call.
    place();
    update();
}

void ChatSearchPane::resizeEvent(QResizeEvent*) {
    place();
}

void ChatSearchPane::place() {
    // A pane 30 high would leave -10 below the tabs; the clamp makes that 0.
    const QRect below(0, static_cast<int>(kTabHeight), width(),
                      std::max(0, height() - static_cast<int>(kTabHeight)));
    _list->setGeometry(below);
    if (_empty) {
        _empty->setGeometry(below);
    }
}

void ChatSearchPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Palette& colors = designColors().palette();
    painter.fillRect(rect(), colors.scaffold);
    painter.fillRect(QRectF(0, 0, width(), kTabHeight), colors.surface);
    painter.setPen(QPen(colors.divider, 1));
    painter.drawLine(QPointF(0, kTabHeight - 0.5), QPointF(width(), kTabHeight - 0.5));
    const QFont font = designText().caption.font();
    painter.setFont(font);
    const int selected = _model.tab() == ChatSearchModel::Tab::chats ? 0 : 1;
    for (int tab = 0; tab < 2; ++tab) {
        const QRectF box = tabRect(tab);
        painter.setPen(tab == selected ? colors.brand : colors.textMuted);
        painter.drawText(box, Qt::AlignCenter, tabLabel(tab));
        if (tab == selected) {
            // Painted after the divider, so the 2 pixel underline covers it beneath the chosen
            // tab.
            painter.fillRect(QRectF(box.left(), box.bottom() - 2, box.width(), 2), colors.brand);
        }
    }
}

void ChatSearchPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && event->position().y() < kTabHeight) {
        _model.selectTab(event->position().x() < width() / 2.0 ? ChatSearchModel::Tab::chats
                                                               : ChatSearchModel::Tab::messages);
    }
}

} // namespace tovik
