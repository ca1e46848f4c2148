#include "app/widgets/chat_search_view.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/message/message_search_row.h"
#include "app/widgets/search_field.h"
#include "vexo/src/core/clock.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/ui/lifetime.h"

#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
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

    _list = new QScrollArea(this);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setWidgetResizable(true);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view paints the surface behind the list.
    QPalette clear = _list->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    clear.setColor(QPalette::Base, Qt::transparent);
    _list->setPalette(clear);
    _list->setAutoFillBackground(false);
    _list->viewport()->setPalette(clear);
    _list->viewport()->setAutoFillBackground(false);
    _column = new QWidget;
    _column->setPalette(clear);
    _column->setAutoFillBackground(false);
    _rowsLayout = new QVBoxLayout(_column);
    _rowsLayout->setContentsMargins(0, 0, 0, 0);
    _rowsLayout->setSpacing(0);
    _rowsLayout->addStretch(1);
    _list->setWidget(_column);
    QScrollBar* bar = _list->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { readMoreWhenNearEnd(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { readMoreWhenNearEnd(); });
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
    vexo::disposeBy(vexo::subscribe(currentLanguage(),
                                    [this] {
                                        EmptyState::Settings words = _empty->settings();
                                        words.title = l10n().noMessagesFound();
                                        _empty->setSettings(std::move(words));
                                        rebuildRows(true);
                                    }),
                    vexo::lifetimeOf(*this));
    modelChanged();
}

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
        rebuildRows(_model.resultsSerial() != _rowsSerial);
        showBody(_list);
        break;
    }
}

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

void ChatSearchView::rebuildRows(bool fromStart) {
    const auto& results = _model.results();
    if (fromStart || !results) {
        for (const QPointer<MessageSearchRow>& row : _rows) {
            delete row.data();
        }
        _rows.clear();
        if (fromStart && _list) {
            _list->verticalScrollBar()->setValue(0);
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
            delete sender.tag;
            sender.tag = nullptr;
        }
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
}

void ChatSearchView::readMoreWhenNearEnd() {
    if (!_list->isVisible()) {
        return;
    }
    const QScrollBar* bar = _list->verticalScrollBar();
    const int left = std::max(0, bar->maximum() - bar->value());
    if (left < _list->viewport()->height()) {
        _model.readMore();
    }
}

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
