/*
 * Lays out the share window: a fixed bar on top and below it one content widget, which is the
 * picker, the progress view or a notice. Taps and typing go to the model, and the model's
 * notifications come back through refresh(), which first swaps the content if its kind has changed
 * and then writes the current values into the widgets on show. The widgets of a content exist only
 * while that content is shown, so the code that updates them depends on `_shown`. What the user
 * has entered lives in the model and survives a rebuild of the picker.
 */
#include "app/share/share_picker_screen.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/share/share_caption_controls.h"
#include "app/share/share_rows.h"
#include "app/widgets/buttons.h"
#include "app/widgets/empty_state.h"
#include "app/widgets/search_field.h"
#include "app/widgets/text_label.h"
#include "app/widgets/theme_palette.h"
#include "app/widgets/transitions.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/core/detach.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tovik {
namespace {

constexpr int kBarHeight = 52;
constexpr int kBarInset = 16;

vexo::ScrollView* scrolling(QWidget* content, const QString& name) {
    auto* scroller = new vexo::ScrollView;
    scroller->setObjectName(name);
    scroller->setContent(content);
    return scroller;
}

} // namespace

SharePickerBody::SharePickerBody(ShareFlow& flow, QWidget* parent)
    : QWidget(parent), _model(std::make_unique<SharePickerModel>(flow)) {
    setObjectName(QStringLiteral("SharePicker"));
    // The bar has to exist before the first refresh(), which writes to its title and its send
    // link.
    _bar = buildBar();
    _bar->setParent(this);
    _listening = vexo::subscribe(*_model, [this] { refresh(); });
    refresh();
}

SharePickerBody::~SharePickerBody() {
    // The model is a member and still alive here; unsubscribing now keeps a late notification from
    // reaching a half-destroyed body.
    _listening();
}

QWidget* SharePickerBody::buildBar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("ShareBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(kBarInset, 0, kBarInset, 0);
    _cancel = new TextLinkButton(Phrase(&AppLocalizations::cancelAction));
    _cancel->setObjectName(QStringLiteral("ShareCancel"));
    _cancel->setOnTapAsync([this] { return _model->cancel(); });
    _title = new TextLabel(Phrase(&AppLocalizations::shareTitle), designText().headline,
                           themeColor::textPrimary);
    _title->setObjectName(QStringLiteral("ShareTitle"));
    // No tap is set here: refresh() gives the link one whenever a send is possible and takes it
    // away otherwise.
    _send = new TextLinkButton(Phrase(&AppLocalizations::sendAction));
    _send->setObjectName(QStringLiteral("ShareSend"));
    row->addWidget(_cancel, 0, Qt::AlignVCenter);
    // Equal stretches on both sides share out the free space around the title.
    row->addStretch();
    row->addWidget(_title, 0, Qt::AlignVCenter);
    row->addStretch();
    row->addWidget(_send, 0, Qt::AlignVCenter);
    return bar;
}

QWidget* SharePickerBody::buildPicker() {
    auto* picker = new QWidget;
    auto* column = new QVBoxLayout(picker);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _search =
        new SearchField({.hint = Phrase(&AppLocalizations::searchAction),
                         .onChanged = [this](const QString& text) { _model->setSearch(text); },
                         .clearTooltip = Phrase(&AppLocalizations::clearAction)});
    // A picker built again (after a failure notice's Retry) shows the query its list still
    // filters by.
    _search->setText(_model->search());
    auto* searchBox = new QWidget;
    auto* searchRow = new QHBoxLayout(searchBox);
    searchRow->setContentsMargins(kBarInset, 4, kBarInset, 8);
    searchRow->addWidget(_search);
    column->addWidget(searchBox);

    _chats = new ShareChatList(*_model);
    _chatScroller = scrolling(_chats, QStringLiteral("ShareChats"));
    // The list and the empty state have the same stretch, and refresh() shows only one of them, so
    // whichever is visible fills the space between the search and the strip.
    column->addWidget(_chatScroller, 1);
    _emptyList = new EmptyState({.glyph = IconGlyph{0xEB72}, .title = QString()});
    _emptyList->setObjectName(QStringLiteral("ShareEmptyList"));
    column->addWidget(_emptyList, 1);

    // The files arrive with the payload, often after the picker first shows.
    _strip = new ShareItemStrip;
    column->addWidget(_strip);

    auto* captionBar = new QWidget;
    captionBar->setObjectName(QStringLiteral("ShareCaptionBar"));
    auto* captionRow = new QHBoxLayout(captionBar);
    captionRow->setContentsMargins(kBarInset, 8, kBarInset, 12);
    captionRow->setSpacing(8);
    auto* caption = new ShareCaptionField;
    // Filled before the signal is connected, so the model's own caption is not reported back to
    // it. A rebuilt picker gets back the caption typed earlier.
    caption->setPlainText(_model->caption());
    connect(caption, &QPlainTextEdit::textChanged, this,
            [this, caption] { _model->setCaption(caption->toPlainText()); });
    _caption = caption;
    // The tap callback cannot wait for a coroutine, so the send is detached. The model checks
    // canSend() again before it starts.
    _sendCircle = new ShareSendCircle([this] { vexo::detach(_model->send()); });
    captionRow->addWidget(_caption, 1, Qt::AlignBottom);
    captionRow->addWidget(_sendCircle, 0, Qt::AlignBottom);
    column->addWidget(captionBar);
    // Tab goes down the window: the search, the chats, the caption, then its send button.
    _chats->setTabNeighbours(_search, {_caption, _sendCircle});
    return picker;
}

QWidget* SharePickerBody::buildProgress() {
    auto* progress = new QWidget;
    auto* column = new QVBoxLayout(progress);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _jobs = new ShareJobList;
    _jobScroller = scrolling(_jobs, QStringLiteral("ShareJobs"));
    column->addWidget(_jobScroller, 1);

    // Built along with the list but shown by refresh() only while the sender has a failed job.
    _failureBar = new QWidget;
    _failureBar->setObjectName(QStringLiteral("ShareFailureBar"));
    auto* row = new QHBoxLayout(_failureBar);
    row->setContentsMargins(kBarInset, 8, kBarInset, 12);
    row->addWidget(new TextLabel(Phrase(&AppLocalizations::shareCouldNotSend), designText().body,
                                 [] { return designColors().palette().danger; }),
                   1, Qt::AlignVCenter);
    auto* cancel = new TextLinkButton(Phrase(&AppLocalizations::cancelAction));
    cancel->setObjectName(QStringLiteral("ShareFailureCancel"));
    cancel->setOnTapAsync([this] { return _model->cancel(); });
    auto* retry = new TextLinkButton(Phrase(&AppLocalizations::retry));
    retry->setObjectName(QStringLiteral("ShareFailureRetry"));
    // Retry goes through the model's queue, so the share still completes by itself if the second
    // try sends everything.
    retry->setOnTapAsync([this] { return _model->retry(); });
    row->addWidget(cancel, 0, Qt::AlignVCenter);
    row->addWidget(retry, 0, Qt::AlignVCenter);
    column->addWidget(_failureBar);
    return progress;
}

// Makes the content widget match the model's state, and leaves it alone when it already does.
void SharePickerBody::showContent() {
    const SharePickerContent content = _model->content();
    const std::optional<ShareNotice> notice = _model->notice();
    // Loading, connecting and ready all map to the picker, so moving between them keeps its
    // widgets, focus and scroll position. The notice is compared as well: failed and noAuth are
    // both notices but need different texts.
    if (_content && _shown == content && _shownNotice == notice) {
        return;
    }
    _shown = content;
    _shownNotice = notice;
    if (_content) {
        // The change may come from a tap inside this very widget, such as Retry on a notice, so it
        // is deleted on a later turn of the event loop. Hiding it keeps it from showing together
        // with its successor until then.
        _content->deleteLater();
        _content->hide();
    }
    switch (content) {
    case SharePickerContent::picker:
        _content = buildPicker();
        break;
    case SharePickerContent::progress:
        _content = buildProgress();
        break;
    case SharePickerContent::notice: {
        const AppLocalizations& texts = l10n();
        // The model's content is a notice just for failed, schemaGate and noAuth, the three states
        // in which notice() has a value, so the optional can be dereferenced.
        const QString text = *notice == ShareNotice::couldNotReach ? texts.shareCouldNotReach()
                             : *notice == ShareNotice::openFirst   ? texts.shareOpenFirst()
                                                                   : texts.shareSignInFirst();
        std::optional<EmptyStateAction> action;
        // Only an unreachable server offers a retry; the other two notices show their text without
        // a button.
        if (*notice == ShareNotice::couldNotReach) {
            action = EmptyStateAction{texts.retry(), [this] { vexo::detach(_model->retry()); }};
        }
        _notice = new EmptyState({.glyph = IconGlyph{0xEB37}, .title = text, .action = action});
        _notice->setObjectName(QStringLiteral("ShareNotice"));
        _content = _notice;
        break;
    }
    }
    _content->setParent(this);
    // Qt keeps a child hidden when it is added to a parent that is already visible, so it needs an
    // explicit show().
    _content->show();
    layoutChildren();
}

void SharePickerBody::refresh() {
    // Must come first: it settles `_shown` and builds the widgets that the branches below write
    // to.
    showContent();
    const bool canSend = _model->canSend();
    // An empty callback leaves the link without a tap, so the bar's send follows the same
    // canSend() as the round button.
    _send->setOnTap(canSend ? TextLinkButton::TapCallback([this] { vexo::detach(_model->send()); })
                            : TextLinkButton::TapCallback());
    _title->setText(_model->connecting() ? Phrase(&AppLocalizations::shareConnecting)
                                         : Phrase(&AppLocalizations::shareTitle));
    _title->setColor(_model->connecting() ? TextLabel::ColorOf(themeColor::textSecondary)
                                          : TextLabel::ColorOf(themeColor::textPrimary));
    if (_shown == SharePickerContent::picker) {
        _chats->refresh();
        // The list's height follows its rows (chats read after the window showed, a search).
        _chatScroller->relayout();
        // The model tells an account without chats from a search without hits; either one hides
        // the list and picks the title of the empty state.
        const ShareEmptyList empty = _model->emptyList();
        _chatScroller->setVisible(empty == ShareEmptyList::none);
        _emptyList->setVisible(empty != ShareEmptyList::none);
        if (empty != ShareEmptyList::none) {
            const AppLocalizations& texts = l10n();
            _emptyList->setSettings({.glyph = IconGlyph{0xEB72},
                                     .title = empty == ShareEmptyList::noConversations
                                                  ? texts.shareNoConversations()
                                                  : texts.noResults()});
        }
        _strip->setItems(_model->flow().items());
        // The strip takes no room until the payload has brought files.
        _strip->setVisible(_strip->count() > 0);
        _sendCircle->setActive(canSend);
        // Setting the text resets the cursor and the undo history, so it is done only when the
        // model's caption differs, as when it is seeded from the shared text. While the user
        // types, the two are already equal. The textChanged this raises ends in setCaption(),
        // which does not notify for an equal text.
        if (_caption->toPlainText() != _model->caption()) {
            _caption->setPlainText(_model->caption());
        }
    } else if (_shown == SharePickerContent::progress) {
        // The rows are derived anew from the sender's jobs at each refresh, so status and progress
        // follow every notification.
        _jobs->setRows(_model->jobRows());
        _jobScroller->relayout();
        _failureBar->setVisible(_model->showsFailureBar());
    }
}

void SharePickerBody::layoutChildren() {
    if (_bar) {
        _bar->setGeometry(0, 0, width(), kBarHeight);
    }
    if (_content) {
        // The content gets what the bar leaves. In a window 40 high that would be -12, so the
        // height stops at 0.
        _content->setGeometry(0, kBarHeight, width(), std::max(0, height() - kBarHeight));
    }
}

void SharePickerBody::resizeEvent(QResizeEvent*) {
    layoutChildren();
}

void SharePickerBody::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Palette& palette = designColors().palette();
    painter.fillRect(rect(), palette.scaffold);
    painter.setPen(palette.divider);
    // Half a pixel up puts the line through the middle of the bar's last pixel row: at a height of
    // 52 it runs at 51.5 and fills row 51.
    painter.drawLine(QPointF(0, kBarHeight - 0.5), QPointF(width(), kBarHeight - 0.5));
}

QWidget* SharePickerScreen::buildPresenter(QWidget* parent) {
    // Each body makes its own model over the flow, so a newly built presenter starts with an empty
    // search and only the seeded caption and chat.
    _body = new SharePickerBody(_flow, parent);
    return _body;
}

vexo::TransitionFrame SharePickerScreen::buildTransition(const vexo::ScreenSlot& slot) const {
    return TovikTransitions::slide(slot);
}

} // namespace tovik
