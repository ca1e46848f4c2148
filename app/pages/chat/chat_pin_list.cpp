/*
 * Shows a chat's pinned messages in a modal dialog and reports the one that is picked.
 * PinListScreen rereads its source on each change signal and hands the pins down through
 * ChatPinListContent to ChatPinRows, which measures, paints and hit-tests them. A tap travels back
 * up the same way: the rows call their callback, the screen pops itself, and then the caller's
 * handler runs. An empty list closes the screen. Data reaches the widgets only once buildPresenter
 * has made the content, so it refreshes right after doing so.
 */
#include "app/pages/chat/chat_pin_list.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/models/chat_actions/chat_message_actions.h"
#include "app/models/message_view/quoted_content.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/page_scroll_body.h"
#include "app/widgets/text_block.h"
#include "app/widgets/theme_palette.h"
#include "vexo/src/ui/lifetime.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace tovik {

namespace {

constexpr double kPinListPadX = 14;
// Adds up to 66, a whole number, so the cast to int in resizeEvent loses nothing and the scroll
// area starts exactly where sizeHint counted it.
constexpr double kPinListHeader = 12 + 42 + 12;
constexpr double kPinRowPadY = 16;
constexpr double kPinGlyph = 16;
constexpr double kPinGlyphGap = 12;
// The list covers at most this share of the window's height.
constexpr double kPinListMaxWindowShare = 0.8;

} // namespace

// The rows and the counter below them, painted; they scroll under the list's header.
class ChatPinRows final : public QWidget {
public:
    explicit ChatPinRows(std::function<void(std::int64_t)> onRow) : _onRow(std::move(onRow)) {
        _counter.setStyle(designText().detail);
        _counter.setMaxLines(1);
    }

    void show(std::vector<ChatPinnedMessage> pins, int count) {
        _pins = std::move(pins);
        _count = count;
        relabel();
    }

    // Also measures the rows again: their quotes follow the language.
    void relabel() {
        // The label and the measures come before updateGeometry because sizeHint is worked out
        // from them.
        _counter.setText(pinCounterText(_count));
        measureRows();
        updateGeometry();
        update();
    }

    const std::vector<ChatPinnedMessage>& pins() const { return _pins; }
    QString counterText() const { return _counter.text(); }

    // Empty for an index past the last row. The rectangle leaves out the one-unit divider below
    // the row.
    QRectF rowRect(std::size_t index) const {
        if (index >= _rowHeights.size()) {
            return {};
        }
        return {0, _rowTops[index], static_cast<double>(width()), _rowHeights[index]};
    }

    QSize sizeHint() const override {
        // The last top plus its height plus the divider. Two rows of 72 have tops 0 and 73, so
        // they take 73 + 72 + 1 = 146, and the counter's line with 16 above and below follows.
        const double rows = _rowTops.empty() ? 0 : _rowTops.back() + _rowHeights.back() + 1;
        const double h = rows + _counter.lineHeight() + 2 * kPinRowPadY;
        return {static_cast<int>(PinListScreen::kPinListWidth), static_cast<int>(std::ceil(h))};
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette& colors = designColors().palette();
        for (std::size_t i = 0; i < _pins.size(); ++i) {
            // Building a quote's text costs a layout, so rows outside the area to repaint are
            // skipped.
            if (rowRect(i).intersects(QRectF(event->rect()))) {
                paintRow(painter, i);
            }
        }
        // Starts just past the last divider, matching the height sizeHint reserves; with no pins
        // the counter moves to the top.
        const double counterTop = _pins.empty() ? 0 : rowRect(_pins.size() - 1).bottom() + 1;
        _counter.paint(painter,
                       QRectF(kPinListPadX, counterTop + kPinRowPadY, width() - 2 * kPinListPadX,
                              _counter.lineHeight()),
                       colors.textSecondary);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // A press on a divider or the counter gives -1, which highlights nothing and makes the
        // release do nothing.
        _pressed = rowAt(event->position());
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // The press is cleared before the callback runs, as that callback leads to the closing of
        // the list.
        const int pressed = std::exchange(_pressed, -1);
        update();
        // Counts as a tap only if the release is in the pressed row, so dragging off it cancels.
        if (pressed >= 0 && rowAt(event->position()) == pressed && _onRow) {
            _onRow(_pins[static_cast<std::size_t>(pressed)].messageId);
        }
    }

private:
    // Built afresh on each call and used for both measuring and painting, so the two agree on
    // style, line limit and words.
    TextBlock quoteBlock(std::size_t index) const {
        const QuotedContent quote = QuotedContent::of(_pins[index].message.content, l10n());
        TextBlock text;
        text.setStyle(designText().pinTitle);
        text.setMaxLines(2);
        text.setText(quote.text);
        return text;
    }

    void paintRow(QPainter& painter, std::size_t index) const {
        const Palette& colors = designColors().palette();
        const QRectF row = rowRect(index);
        if (static_cast<int>(index) == _pressed) {
            painter.fillRect(row, designColors().pressedOverlay());
        }
        icons().paint(painter, DesignIcons::pin,
                      QRectF(kPinListPadX, row.center().y() - kPinGlyph / 2, kPinGlyph, kPinGlyph),
                      colors.brand);
        const double left = kPinListPadX + kPinGlyph + kPinGlyphGap;
        quoteBlock(index).paint(painter,
                                QRectF(left, row.top() + kPinRowPadY, width() - left - kPinListPadX,
                                       row.height() - 2 * kPinRowPadY),
                                colors.textPrimary);
        // Lies in the one-unit gap that measureRows leaves after each row, outside rowRect.
        painter.fillRect(QRectF(0, row.bottom(), width(), 1), colors.divider);
    }

    // Up to a hundred rows, each laid out once here rather than on every paint and click.
    void measureRows() {
        // The width left for the text, 56 less than the list's: 14 on each side, the glyph's 16
        // and its gap of 12. paintRow arrives at the same figure when the widget is kPinListWidth
        // wide; if only one of them changed, text would wrap differently from its measured height.
        const double inner =
            PinListScreen::kPinListWidth - 2 * kPinListPadX - kPinGlyph - kPinGlyphGap;
        _rowTops.clear();
        _rowHeights.clear();
        double top = 0;
        for (std::size_t i = 0; i < _pins.size(); ++i) {
            // A quote 40 high makes a row of 72, so rows of that size start at 0, 73 and 146.
            const double height = quoteBlock(i).sizeFor(inner).height() + 2 * kPinRowPadY;
            _rowTops.push_back(top);
            _rowHeights.push_back(height);
            top += height + 1;
        }
    }

    int rowAt(QPointF position) const {
        for (std::size_t i = 0; i < _pins.size(); ++i) {
            if (rowRect(i).contains(position)) {
                return static_cast<int>(i);
            }
        }
        // Also reached from inside a divider: with a first row of 72, a point at 72.5 belongs to
        // no row.
        return -1;
    }

    std::function<void(std::int64_t)> _onRow;
    std::vector<ChatPinnedMessage> _pins;
    // measureRows rebuilds this and _rowHeights together, one entry for each pin; rowRect and
    // sizeHint rely on their equal length.
    std::vector<double> _rowTops;
    std::vector<double> _rowHeights;
    int _count = 0;
    TextBlock _counter;
    int _pressed = -1;
};

// The list's body: the header with its close button, and below it the rows, which take the
// height they need up to the share of the window the list may cover, and scroll beyond it.
class ChatPinListContent final : public QWidget {
public:
    ChatPinListContent(std::function<void()> onClose, std::function<void(std::int64_t)> onRow) {
        _title.setStyle(designText().headline);
        _title.setMaxLines(1);
        _close =
            new CircleIconButton(DesignIcons::close, Phrase(&AppLocalizations::closeAction), this);
        _close->setCircleFill(CircleIconButtonFill::muted);
        _close->setOnTap(std::move(onClose));
        _rows = new ChatPinRows(std::move(onRow));
        PageScrollBody::Settings scrolling;
        scrolling.maxWidth = static_cast<int>(PinListScreen::kPinListWidth);
        scrolling.belowHeader = false;
        _scroll = new PageScrollBody(_rows, scrolling, this);
        followThemePalette(*_scroll,
                           {{QPalette::Window, [] { return designColors().palette().surface; }}});
        // Tied to this widget's lifetime, because the callback captures this.
        vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { relabel(); }),
                        vexo::lifetimeOf(*this));
        relabel();
    }

    void show(std::vector<ChatPinnedMessage> pins, int count) {
        _rows->show(std::move(pins), count);
        // The height asked for here depends on the rows, so new pins change it as well.
        updateGeometry();
    }

    const std::vector<ChatPinnedMessage>& pins() const { return _rows->pins(); }
    QString counterText() const { return _rows->counterText(); }
    PageScrollBody& scroll() const { return *_scroll; }

    // Where a row shows now, in this widget's coordinates.
    QRectF rowRect(std::size_t index) const {
        const QRectF row = _rows->rowRect(index);
        // Mapping from the rows widget takes in how far it is scrolled, so a row scrolled out of
        // sight gets a rectangle outside the visible part.
        return row.translated(QPointF(_rows->mapTo(this, QPoint(0, 0))));
    }

    QSize sizeHint() const override {
        double h = kPinListHeader + _rows->sizeHint().height();
        // The cap applies only inside another window. In one 600 high it is 480: a header of 66
        // with rows of 500 asks for 566, gets 480, and leaves 414 to scroll in. Without such a
        // window the full height is asked for.
        if (const QWidget* shownIn = window(); shownIn && shownIn != this) {
            h = std::min(h, kPinListMaxWindowShare * shownIn->height());
        }
        return {static_cast<int>(PinListScreen::kPinListWidth), static_cast<int>(std::ceil(h))};
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSize side = _close->sizeHint();
        // Centred on the header's height, 12 in from the right edge.
        _close->setGeometry(width() - 12 - side.width(), (kPinListHeader - side.height()) / 2,
                            side.width(), side.height());
        _scroll->setGeometry(0, static_cast<int>(kPinListHeader), width(),
                             std::max(0, height() - static_cast<int>(kPinListHeader)));
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        _title.paint(painter,
                     QRectF(kPinListPadX, (kPinListHeader - _title.lineHeight()) / 2,
                            width() - 2 * kPinListPadX - 48, _title.lineHeight()),
                     designColors().palette().textPrimary);
    }

private:
    void relabel() {
        _title.setText(l10n().pinnedMessagesTitle());
        _rows->relabel();
        updateGeometry();
        update();
    }

    TextBlock _title;
    QPointer<CircleIconButton> _close;
    ChatPinRows* _rows = nullptr;
    QPointer<PageScrollBody> _scroll;
};

PinListScreen::PinListScreen(Source source, std::function<void(std::int64_t)> onSelect)
    : _source(std::move(source)), _onSelect(std::move(onSelect)) {}

PinListScreen::~PinListScreen() {
    // Repeats what onDetach does, for a screen destroyed without being detached; the subscriptions
    // capture this and must not outlive it.
    _listening.dispose();
}

void PinListScreen::onPush() {
    // Every signal leads to the same full reread, so it does not matter which one fires or in what
    // order. The pointers are dereferenced and must not be null.
    for (vexo::Emitter* changes : _source.changes) {
        _listening.addDispose(vexo::subscribe(*changes, [this] { refresh(); }));
    }
}

void PinListScreen::onDetach() {
    _listening.dispose();
    vexo::Screen::onDetach();
}

QWidget* PinListScreen::buildPresenter(QWidget* parent) {
    _content = new ChatPinListContent([this] { pop(); }, [this](std::int64_t id) { choose(id); });
    // Has to follow the assignment of _content, or the pins would have nowhere to go. Filling it
    // first also lets the dialog start from content of the right height.
    refresh();
    return new ModalDialog([this] { pop(); }, _content, kPinListWidth, std::nullopt, parent);
}

void PinListScreen::refresh() {
    // A change can still be signalled between the pop and onDetach; without this check an empty
    // list would pop again.
    if (popped()) {
        return;
    }
    // A source without a live callback counts as having no pins, which closes the screen.
    std::vector<ChatPinnedMessage> pins =
        _source.live ? _source.live() : std::vector<ChatPinnedMessage>{};
    if (pins.empty()) {
        pop(); // nothing is left to show
        return;
    }
    if (_content) {
        // The count comes from its own callback and need not equal the number of rows; it is 0
        // when there is none.
        _content->show(std::move(pins), _source.count ? _source.count() : 0);
    }
}

void PinListScreen::choose(std::int64_t messageId) {
    // Copied to a local first, so nothing after pop() touches a member, even if popping lets go of
    // the screen. The handler runs last and so acts with the list already dismissed.
    const auto onSelect = _onSelect;
    pop();
    if (onSelect) {
        onSelect(messageId);
    }
}

std::vector<std::int64_t> PinListScreen::shownIds() const {
    std::vector<std::int64_t> ids;
    // No content means an empty answer, here as in rowRect and counterText.
    if (_content) {
        for (const ChatPinnedMessage& pin : _content->pins()) {
            ids.push_back(pin.messageId);
        }
    }
    return ids;
}

QRectF PinListScreen::rowRect(std::size_t index) const {
    return _content ? _content->rowRect(index) : QRectF();
}

QString PinListScreen::counterText() const {
    return _content ? _content->counterText() : QString();
}

QWidget* PinListScreen::content() const {
    return _content;
}

vexo::TransitionFrame PinListScreen::buildTransition(const vexo::ScreenSlot& slot) const {
    return dialogSheetFade(slot);
}

std::chrono::milliseconds PinListScreen::transitionDuration() const {
    // Comes from the same family of helpers as the fade in buildTransition; replace the two
    // together to keep motion and timing matched.
    return dialogSheetFadeDuration();
}

} // namespace tovik
