#include "app/pages/chat/chat_pin_list.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_text.h"
#include "app/l10n/chat_action_texts.h"
#include "app/l10n/current_l10n.h"
#include "app/models/chat_actions/chat_message_actions.h"
#include "app/models/message_view/quoted_content.h"
#include "app/widgets/buttons.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/text_block.h"
#include "vexo/src/ui/lifetime.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace tovik {

namespace {

constexpr double kPinListPadX = 14;
constexpr double kPinListHeader = 12 + 42 + 12;
constexpr double kPinRowPadY = 16;
constexpr double kPinGlyph = 16;
constexpr double kPinGlyphGap = 12;

} // namespace

// The list's painted body: the header with its close button, the rows and the counter.
class ChatPinListContent final : public QWidget {
public:
    ChatPinListContent(std::function<void()> onClose, std::function<void(std::int64_t)> onRow)
        : _onRow(std::move(onRow)) {
        _title.setStyle(designText().headline);
        _title.setMaxLines(1);
        _counter.setStyle(designText().detail);
        _counter.setMaxLines(1);
        _close =
            new CircleIconButton(DesignIcons::close, Phrase(&AppLocalizations::closeAction), this);
        _close->setCircleFill(CircleIconButtonFill::muted);
        _close->setOnTap(std::move(onClose));
        vexo::disposeBy(vexo::subscribe(currentLanguage(), [this] { relabel(); }),
                        vexo::lifetimeOf(*this));
        relabel();
    }

    void show(std::vector<ChatPinnedMessage> pins, int count) {
        _pins = std::move(pins);
        _count = count;
        relabel();
    }

    const std::vector<ChatPinnedMessage>& pins() const { return _pins; }
    QString counterText() const { return _counter.text(); }

    QRectF rowRect(std::size_t index) const {
        double y = kPinListHeader;
        for (std::size_t i = 0; i < _pins.size(); ++i) {
            const double h = rowHeight(i);
            if (i == index) {
                return {0, y, static_cast<double>(width()), h};
            }
            y += h + 1;
        }
        return {};
    }

    QSize sizeHint() const override {
        double h = kPinListHeader;
        for (std::size_t i = 0; i < _pins.size(); ++i) {
            h += rowHeight(i) + 1;
        }
        h += _counter.lineHeight() + 2 * kPinRowPadY;
        return {static_cast<int>(PinListScreen::kPinListWidth), static_cast<int>(std::ceil(h))};
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const QSize side = _close->sizeHint();
        _close->setGeometry(width() - 12 - side.width(), (kPinListHeader - side.height()) / 2,
                            side.width(), side.height());
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette& colors = designColors().palette();
        _title.paint(painter,
                     QRectF(kPinListPadX, (kPinListHeader - _title.lineHeight()) / 2,
                            width() - 2 * kPinListPadX - 48, _title.lineHeight()),
                     colors.textPrimary);
        for (std::size_t i = 0; i < _pins.size(); ++i) {
            const QRectF row = rowRect(i);
            if (static_cast<int>(i) == _pressed) {
                painter.fillRect(row, designColors().pressedOverlay());
            }
            icons().paint(
                painter, DesignIcons::pin,
                QRectF(kPinListPadX, row.center().y() - kPinGlyph / 2, kPinGlyph, kPinGlyph),
                colors.brand);
            const QuotedContent quote = QuotedContent::of(_pins[i].message.content, l10n());
            TextBlock text;
            text.setStyle(designText().pinTitle);
            text.setMaxLines(2);
            text.setText(quote.text);
            const double left = kPinListPadX + kPinGlyph + kPinGlyphGap;
            text.paint(painter,
                       QRectF(left, row.top() + kPinRowPadY, width() - left - kPinListPadX,
                              row.height() - 2 * kPinRowPadY),
                       colors.textPrimary);
            painter.fillRect(QRectF(0, row.bottom(), width(), 1), colors.divider);
        }
        const double counterTop = rowRect(_pins.size() - 1).bottom() + 1;
        _counter.paint(painter,
                       QRectF(kPinListPadX,
                              (_pins.empty() ? kPinListHeader : counterTop) + kPinRowPadY,
                              width() - 2 * kPinListPadX, _counter.lineHeight()),
                       colors.textSecondary);
    }

    void mousePressEvent(QMouseEvent* event) override {
        _pressed = rowAt(event->position());
        update();
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const int pressed = std::exchange(_pressed, -1);
        update();
        if (pressed >= 0 && rowAt(event->position()) == pressed && _onRow) {
            _onRow(_pins[static_cast<std::size_t>(pressed)].messageId);
        }
    }

private:
    double rowHeight(std::size_t index) const {
        const QuotedContent quote = QuotedContent::of(_pins[index].message.content, l10n());
        TextBlock text;
        text.setStyle(designText().pinTitle);
        text.setMaxLines(2);
        text.setText(quote.text);
        const double inner =
            PinListScreen::kPinListWidth - 2 * kPinListPadX - kPinGlyph - kPinGlyphGap;
        return text.sizeFor(inner).height() + 2 * kPinRowPadY;
    }

    int rowAt(QPointF position) const {
        for (std::size_t i = 0; i < _pins.size(); ++i) {
            if (rowRect(i).contains(position)) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    void relabel() {
        _title.setText(pinnedMessagesTitle(l10n()));
        _counter.setText(pinCounterText(_count));
        updateGeometry();
        update();
    }

    std::function<void(std::int64_t)> _onRow;
    std::vector<ChatPinnedMessage> _pins;
    int _count = 0;
    TextBlock _title;
    TextBlock _counter;
    QPointer<CircleIconButton> _close;
    int _pressed = -1;
};

PinListScreen::PinListScreen(Source source, std::function<void(std::int64_t)> onSelect)
    : _source(std::move(source)), _onSelect(std::move(onSelect)) {}

PinListScreen::~PinListScreen() {
    _listening.dispose();
}

void PinListScreen::onPush() {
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
    refresh();
    // The dialog keeps within the window; a long list is cut at its edge.
    return new ModalDialog([this] { pop(); }, _content, kPinListWidth, std::nullopt, parent);
}

void PinListScreen::refresh() {
    if (popped()) {
        return;
    }
    std::vector<ChatPinnedMessage> pins =
        _source.live ? _source.live() : std::vector<ChatPinnedMessage>{};
    if (pins.empty()) {
        pop(); // nothing is left to show
        return;
    }
    if (_content) {
        _content->show(std::move(pins), _source.count ? _source.count() : 0);
    }
}

void PinListScreen::choose(std::int64_t messageId) {
    const auto onSelect = _onSelect;
    pop();
    if (onSelect) {
        onSelect(messageId);
    }
}

std::vector<std::int64_t> PinListScreen::shownIds() const {
    std::vector<std::int64_t> ids;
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
    return dialogFade(slot);
}

std::chrono::milliseconds PinListScreen::transitionDuration() const {
    return dialogFadeDuration();
}

} // namespace tovik
