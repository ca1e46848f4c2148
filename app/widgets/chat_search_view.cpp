/*
 * Runs a chat search on screen: typed text goes to the model, and the model's notifications choose
 * what appears below the field. The list, the skeleton and the empty state share one rectangle,
 * and at most one of them is visible. Hits become rows that are either built anew or extended at
 * the end, depending on the serial of the results. Scrolling near the end asks the model for more,
 * which comes back through the same notification.
 */
#include "app/widgets/chat_search_view.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/message/message_search_row.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/search_field.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tovik {

ChatSearchView::ChatSearchView(InChatSearchModel& model, Settings settings, QWidget* parent)
    : QWidget(parent), _model(model), _settings(std::move(settings)) {
    SearchField::Settings field;
    field.hint = &AppLocalizations::searchAction;
    field.onSurface = true;
    field.autofocus = true;
    field.onChanged = [this](const QString& text) { _model.setText(text); };
    _field = new SearchField(std::move(field), this);

    _column = new QWidget;
    _rowsLayout = new QVBoxLayout(_column);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(0);
    // The stretch stays the last item and takes up spare height, so a few rows sit at the top. New
    // rows are inserted before it.
    _rowsLayout->addStretch(1);
    _list = new PageScrollBody(
        _column, {.maxWidth = QWIDGETSIZE_MAX, .margins = QMargins(), .belowHeader = false}, this);
    // The view paints the surface behind the list.
    _list->setAutoFillBackground(false);
    // Both a scroll and rows added at the end move how much of the list is left below.
    vexo::disposeBy(vexo::subscribe(_list->position(), [this] { readMoreWhenNearEnd(); }),
                    vexo::lifetimeOf(*this));
    _list->hide();

    _loading = new QWidget(this);
    auto* loadingColumn = new QVBoxLayout(_loading);
    loadingColumn->setContentsMargins(0, 0, 0, 0);
    loadingColumn->setSpacing(0);
    for (int i = 0; i < kSkeletonRows; ++i) {
        loadingColumn->addWidget(MessageSearchRow::skeleton());
    }
    loadingColumn->addStretch(1);
    _loading->hide();

    EmptyState::Settings empty;
    empty.title = l10n().noMessagesFound();
    empty.onSurface = true;
    _empty = new EmptyState(std::move(empty), this);
    _empty->hide();

    vexo::disposeBy(vexo::subscribe(_model, [this] { modelChanged(); }), vexo::lifetimeOf(*this));
    // The empty state holds finished text, and the rows hold worded names, so both have to be made
    // again in the new language.
    vexo::disposeBy(vexo::subscribe(currentLanguage(),
                                    [this] {
                                        EmptyState::Settings words = _empty->settings();
                                        words.title = l10n().noMessagesFound();
                                        _empty->setSettings(std::move(words));
                                        rebuildRows(true);
                                    }),
                    vexo::lifetimeOf(*this));
    // The model may already hold a query or results, so its present state is shown without waiting
    // for a notification. This comes last because it uses the widgets created above.
    modelChanged();
}

// Ends the subscriptions while the members still exist; the child widgets are deleted later, by
// the `QWidget` destructor.
ChatSearchView::~ChatSearchView() {
    vexo::lifetimeOf(*this).dispose();
}

void ChatSearchView::modelChanged() {
    switch (_model.body()) {
    case InChatSearchModel::Body::blank:
        showBody(nullptr);
        break;
    case InChatSearchModel::Body::loading:
        showBody(_loading);
        break;
    case InChatSearchModel::Body::noMessages:
        showBody(_empty);
        break;
    case InChatSearchModel::Body::hits:
        // A different serial means another result set, so the rows start over. With the same
        // serial only hits without a row yet are added, which keeps the scroll offset.
        rebuildRows(_model.resultsSerial() != _rowsSerial);
        showBody(_list);
        break;
    }
}

// Passing null hides all three bodies, since none of them equals it.
void ChatSearchView::showBody(QWidget* body) {
    for (QWidget* each : {static_cast<QWidget*>(_list), _loading, static_cast<QWidget*>(_empty)}) {
        each->setVisible(each == body);
    }
    _shown = body;
    layOut();
}

void ChatSearchView::refreshSenders() {
    rebuildRows(true);
}

// Entry i of `_rows` belongs to hit i, and appending relies on that: with 20 entries and 35 hits,
// only hits 20 to 34 are built. Hits under one serial must therefore only grow at the end. Without
// results the rows are removed and nothing is built.
void ChatSearchView::rebuildRows(bool fromStart) {
    const auto& results = _model.results();
    if (fromStart || !results) {
        for (const QPointer<MessageSearchRow>& row : _rows) {
            // Hits that are not shown have a null entry, which `delete` ignores. Deleting a row
            // also takes it out of the layout.
            delete row.data();
        }
        _rows.clear();
        if (fromStart && _list) {
            _list->setOffset(0);
        }
    }
    if (!results) {
        return;
    }
    _rowsSerial = _model.resultsSerial();
    const QDateTime now = vexo::clock().now();
    for (std::size_t i = _rows.size(); i < results->hits.size(); ++i) {
        const proto::Message& hit = results->hits[i];
        const InChatSearchRow look = inChatSearchRowOf(hit, results->query, _settings.myUid, now);
        if (!look.shows) {
            _rows.emplace_back(); // keeps the indices of the hits
            continue;
        }
        Sender sender = _settings.senderOf ? _settings.senderOf(hit, look.isOwn) : Sender{};
        if (look.isOwn) {
            sender.name = l10n().you();
            // The row is given no tag for an own hit, so a tag made by `senderOf` has to be
            // deleted here.
            delete sender.tag;
            sender.tag = nullptr;
        }
        // The click handler holds its own copies of the hit and the query, because the model's
        // results may have been replaced by the time of the click.
        auto* row = new MessageSearchRow(sender.avatar ? sender.avatar : new QWidget, sender.name,
                                         sender.tag, look.time, look.snippet, look.matches,
                                         [this, hit, query = results->query] {
                                             if (_settings.openHit) {
                                                 _settings.openHit(hit, query);
                                             }
                                         });
        _rowsLayout->insertWidget(_rowsLayout->count() - 1, row);
        _rows.emplace_back(row);
    }
    // The new rows take their place at once, not a few posted layout requests later: the list
    // shows them on its next paint and knows how much is left below.
    _rowsLayout->activate();
    _list->relayout();
    if (QLayout* outer = _list->content()->layout()) {
        outer->activate();
    }
}

// Asks for more once less than one list height is left below. With a maximum offset of 2000, an
// offset of 1500 and a height of 600, 500 is left and the model is asked. Each position change
// within that range asks again.
void ChatSearchView::readMoreWhenNearEnd() {
    if (!_list->isVisible()) {
        return;
    }
    const double left = std::max(0.0, _list->maxOffset() - _list->offset());
    if (left < _list->height()) {
        _model.readMore();
    }
}

// A field 44 high puts the bodies at 44 + 16 = 60. The clamps keep sizes from going negative while
// the view is smaller than the field and its padding.
void ChatSearchView::layOut() {
    const int fieldHeight = _field->sizeHint().height();
    _field->setGeometry(int(kFieldPaddingX), int(kFieldPaddingY),
                        std::max(0, width() - int(2 * kFieldPaddingX)), fieldHeight);
    const int top = fieldHeight + int(2 * kFieldPaddingY);
    const QRect body(0, top, width(), std::max(0, height() - top));
    _list->setGeometry(body);
    _loading->setGeometry(body);
    _empty->setGeometry(body);
}

void ChatSearchView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOut();
}

void ChatSearchView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), designColors().palette().surface);
}

} // namespace tovik
