/*
 * Builds the rows of a settings card and the card that stacks them. SettingsRow and
 * BusySwitchListTile are made of child widgets, while SettingsActionRow and KeyValueRow paint
 * their own text. SettingsGroup tells the rows that are CardRows whether they are first or last,
 * and they turn that into extra padding and, where they have one, a shape. On a tap the two switch
 * rows await a callback and stay busy until it ends; they do not flip their own value, so the
 * owner passes the new one back through a setter.
 */
#include "app/widgets/settings_rows.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/widgets/buttons.h"
#include "app/widgets/text_label.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>

#include <cmath>

namespace tovik {
namespace {

constexpr double kWideRowHeight = 44;
constexpr double kNarrowRowHeight = 48;
constexpr double kDividerIndent = 18;

// The answer depends on the row's window, so rows that use it ask again when they are shown.
double rowMinimumHeight(const QWidget& row) {
    return isWideScreenFor(row) ? kWideRowHeight : kNarrowRowHeight;
}

// One glyph of the icon set at a size, in a palette colour.
class GlyphView final : public QWidget {
public:
    GlyphView(IconGlyph glyph, double size, ThemeColor color, QWidget* parent = nullptr)
        : QWidget(parent), _glyph(glyph), _size(size), _color(color) {
        // The widget's side is rounded up to whole pixels, so a fractional glyph size is not cut
        // off.
        const int side = static_cast<int>(std::ceil(size));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The colour is a function called at each paint, so a repaint picks up the palette in use
        // at that moment.
        icons().paint(painter, _glyph, QRectF(0, 0, _size, _size), _color());
    }

private:
    IconGlyph _glyph;
    double _size;
    ThemeColor _color;
};

// The 32 disc in the soft brand colour that carries a row's icon.
class IconDisc final : public QWidget {
public:
    explicit IconDisc(IconGlyph glyph, QWidget* parent = nullptr) : QWidget(parent), _glyph(glyph) {
        setFixedSize(32, 32);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette& p = designColors().palette();
        painter.setPen(Qt::NoPen);
        painter.setBrush(p.brandSoft);
        painter.drawEllipse(QRectF(0, 0, 32, 32));
        // The glyph is centred in the disc: 7 + 18 + 7 = 32.
        icons().paint(painter, _glyph, QRectF(7, 7, 18, 18), p.onBrandSoft);
    }

private:
    IconGlyph _glyph;
};

// These are functions rather than stored colours because labels and glyph views take them as
// colour sources and look the colour up when they need it.
QColor textPrimary() {
    return designColors().palette().textPrimary;
}
QColor textSecondary() {
    return designColors().palette().textSecondary;
}
QColor textTertiary() {
    return designColors().palette().textTertiary;
}

} // namespace

// ---- SettingsRow ----

SettingsRow::SettingsRow(Settings settings, QWidget* parent)
    : Pressable(parent), _settings(std::move(settings)) {
    setFill(fills::selectable);
    setRingInside(true);
    setSelected(_settings.selected);
    setShape(_edges.shape());
    build();
    // A switch takes the tap for itself: with both a binding and onTap set, onTap is not
    // connected.
    if (_settings.switchBinding) {
        setOnTapAsync([this]() -> QCoro::Task<void> { return toggle(); });
    } else if (_settings.onTap) {
        setOnTap(_settings.onTap);
    }
}

SettingsRow::~SettingsRow() = default;

void SettingsRow::build() {
    auto* body = new QWidget;
    // The whole body lets the pointer through, so a press on the text, the switch or the check
    // circle is a press on the row.
    body->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* outer = new QVBoxLayout(body);
    outer->setSpacing(0);
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(0);
    // The inner widget must stay the first item of the outer layout, as applyMargins finds it by
    // index 0. The outer layout carries the card's edge padding and the inner one the row's
    // minimum height.
    outer->addWidget(inner);
    if (_settings.icon) {
        row->addWidget(new IconDisc(*_settings.icon));
        row->addSpacing(12);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    // Equal stretches above and below keep the title, or the title and subtitle together, in the
    // vertical middle.
    texts->addStretch(1);
    texts->addWidget(new TextLabel(_settings.title, designText().bodyStrong, textPrimary));
    if (_settings.subtitle) {
        texts->addWidget(new TextLabel(*_settings.subtitle, designText().footnote, textSecondary));
    }
    texts->addStretch(1);
    row->addLayout(texts, 1);
    if (_settings.switchBinding) {
        row->addSpacing(12);
        _switch = new TovikSwitch(_settings.switchBinding->value);
        // The row itself takes the tap, so the switch asks for no extra tap area that would make
        // the row taller.
        _switch->setMinTapSide(0);
        row->addWidget(_switch, 0, Qt::AlignVCenter);
    }
    if (_settings.value) {
        row->addSpacing(12);
        auto* value = new TextLabel(*_settings.value, designText().rowValue, textSecondary);
        value->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        row->addWidget(value, 0, Qt::AlignVCenter);
    }
    // A check circle takes the place of the chevron, even when the row has an onTap.
    if (_settings.checked) {
        row->addSpacing(12);
        _check = new CheckCircle(*_settings.checked, _settings.checkInstant);
        row->addWidget(_check, 0, Qt::AlignVCenter);
    } else if (_settings.onTap) {
        // The chevron stands close to a value, 4 away, and 12 away from the texts when there is no
        // value.
        row->addSpacing(_settings.value ? 4 : 12);
        _chevron = new GlyphView(DesignIcons::chevronRight, 16, textTertiary);
        row->addWidget(_chevron, 0, Qt::AlignVCenter);
    }
    // The body is stored before applyMargins, which does nothing without it.
    _body = body;
    setContent(body);
    applyMargins();
}

void SettingsRow::applyMargins() {
    if (!_body) {
        return;
    }
    auto* outer = static_cast<QVBoxLayout*>(_body->layout());
    outer->setContentsMargins(0, static_cast<int>(_edges.paddingAbove()), 0,
                              static_cast<int>(_edges.paddingBelow()));
    if (auto* inner = outer->itemAt(0)->widget()) {
        // The minimum goes on the inner widget, so edge padding adds to it. In a wide window a row
        // with 8 of padding above is at least 44 + 8 = 52 tall.
        inner->setMinimumHeight(static_cast<int>(rowMinimumHeight(*this)));
    }
    updateGeometry();
}

QSize SettingsRow::minimumSizeHint() const {
    // A minimum width of 0 lets the card become narrower than the row's texts.
    return {0, sizeHint().height()};
}

void SettingsRow::setCardEdges(CardEdges edges) {
    // Equal edges need no work, because the constructor has already applied the default ones.
    if (edges == _edges) {
        return;
    }
    _edges = edges;
    setShape(edges.shape());
    applyMargins();
    update();
}

void SettingsRow::setSwitchValue(bool value) {
    if (_settings.switchBinding) {
        // The stored value is what toggle negates, so it has to move together with the drawn
        // switch. onChanged is not called from here.
        _settings.switchBinding->value = value;
    }
    if (_switch) {
        _switch->setValue(value);
    }
}

void SettingsRow::setBusy(bool busy) {
    _busy = busy;
    if (_switch) {
        _switch->setBusy(busy);
    }
}

QCoro::Task<void> SettingsRow::toggle() {
    // A tap during a running change is dropped, not queued. A binding without a callback makes the
    // tap do nothing.
    if (_busy || !_settings.switchBinding || !_settings.switchBinding->onChanged) {
        co_return;
    }
    // The row can be destroyed while the callback is awaited, for instance when its page closes.
    // The weak handle tells whether its members may still be touched afterwards.
    const auto self = vexo::weak(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        // The callback gets the wanted value: with value false it is called with true. The stored
        // value stays false until setSwitchValue(true), so a change that fails leaves the switch
        // as it was.
        co_await _settings.switchBinding->onChanged(!_settings.switchBinding->value);
    } catch (...) {
        // The exception is held back so that the busy state is cleared on failure too, and is then
        // rethrown to whoever awaits the tap.
        failure = std::current_exception();
    }
    if (self) {
        setBusy(false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool SettingsRow::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        // The minimum height depends on the window, which can differ after a move to another
        // parent or be settled only when the row is shown.
        applyMargins();
    }
    return Pressable::event(event);
}

// ---- BusySwitchListTile ----

BusySwitchListTile::BusySwitchListTile(Settings settings, QWidget* parent)
    : Pressable(parent), _settings(std::move(settings)) {
    setShape(_settings.shape);
    setRingInside(true);
    auto* body = new QWidget;
    body->setAttribute(Qt::WA_TransparentForMouseEvents);
    // This tile uses the narrow height in every window, so unlike SettingsRow it has nothing to
    // recompute when shown.
    body->setMinimumHeight(static_cast<int>(kNarrowRowHeight));
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(_settings.contentPadding);
    row->setSpacing(0);
    if (_settings.leading) {
        row->addWidget(new GlyphView(*_settings.leading, 22, textPrimary), 0, Qt::AlignVCenter);
        row->addSpacing(16);
    }
    row->addWidget(new TextLabel(_settings.title, designText().body, textPrimary), 1,
                   Qt::AlignVCenter);
    row->addSpacing(12);
    _switch = new TovikSwitch(_settings.value);
    _switch->setMinTapSide(0);
    row->addWidget(_switch, 0, Qt::AlignVCenter);
    setContent(body);
    setOnTapAsync([this]() -> QCoro::Task<void> { return toggle(); });
}

BusySwitchListTile::~BusySwitchListTile() = default;

void BusySwitchListTile::setValue(bool value) {
    // Both are updated because toggle negates the stored value while the user sees the switch.
    // With the stored value left behind, the next tap would ask for the state already shown.
    _settings.value = value;
    _switch->setValue(value);
}

QCoro::Task<void> BusySwitchListTile::toggle() {
    if (_busy || !_settings.onChanged) {
        co_return;
    }
    // The same course as SettingsRow::toggle: the tile may be gone after the await, so its members
    // are touched only if the weak handle still holds.
    const auto self = vexo::weak(this);
    // Set before the await, so that a second tap arriving meanwhile returns at the guard above.
    _busy = true;
    _switch->setBusy(true);
    std::exception_ptr failure;
    try {
        co_await _settings.onChanged(!_settings.value);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        _busy = false;
        _switch->setBusy(false);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// ---- SettingsActionRow ----

SettingsActionRow::SettingsActionRow(std::optional<IconGlyph> icon, Phrase label,
                                     std::function<void()> onTap, bool danger, QWidget* parent)
    : Pressable(parent), _icon(icon), _phrase(std::move(label)), _danger(danger) {
    setFill(danger ? fills::danger : fills::surface);
    setRingInside(true);
    setShape(_edges.shape());
    _label.setStyle(designText().button);
    _label.setMaxLines(1);
    // With an icon the label starts right after it; without one it is centred in the row.
    _label.setAlignment(_icon ? Qt::AlignLeft : Qt::AlignHCenter);
    applyLabel();
    // A fixed text does not change with the language, so a subscription is made only for a
    // translated phrase.
    if (_phrase.translated()) {
        _languageLifetime.addDispose(vexo::subscribe(currentLanguage(), [this] { applyLabel(); }));
    }
    setOnTap(std::move(onTap));
}

SettingsActionRow::~SettingsActionRow() = default;

void SettingsActionRow::applyLabel() {
    _label.setText(_phrase.in(l10n()));
    setAccessibleName(_label.text()); // painted: a screen reader gets it as the name
    // Another language can change the label's width, so the layout is asked again as well as the
    // paint.
    updateGeometry();
    update();
}

void SettingsActionRow::setCardEdges(CardEdges edges) {
    _edges = edges;
    setShape(edges.shape());
    updateGeometry();
    update();
}

QColor SettingsActionRow::color() const {
    const Palette& p = designColors().palette();
    return _danger ? p.danger : p.brand;
}

QSizeF SettingsActionRow::visualSizeHint() const {
    const double iconWidth = _icon ? 16 + 12 : 0;
    const double height = std::max(rowMinimumHeight(*this), _label.lineHeight() + 16) +
                          _edges.paddingAbove() + _edges.paddingBelow();
    // The 32 is 16 at each side. With an icon and a label 100 wide the hint is 32 + 28 + 100 =
    // 160, the 28 being the glyph's 16 and the gap of 12 that paintContent also uses.
    return {32 + iconWidth + _label.maxIntrinsicWidth(), height};
}

void SettingsActionRow::paintContent(QPainter& painter, const QRectF& visual) {
    // The box leaves out the edge padding, so in a first or last row the content is centred in the
    // row proper and not in the taller widget.
    const QRectF box =
        visual.adjusted(16, 8 + _edges.paddingAbove(), -16, -8 - _edges.paddingBelow());
    const double top = box.center().y() - _label.lineHeight() / 2;
    double left = box.left();
    if (_icon) {
        icons().paint(painter, *_icon, QRectF(left, box.center().y() - 8, 16, 16), color());
        left += 16 + 12;
    }
    _label.paint(painter, QRectF(left, top, box.right() - left, _label.lineHeight()), color());
}

bool SettingsActionRow::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        // The height hint depends on the window, so the layout has to ask for it again once the
        // row is on screen.
        updateGeometry();
    }
    return Pressable::event(event);
}

// ---- KeyValueRow ----

KeyValueRow::KeyValueRow(Phrase label, std::optional<QString> value, bool tabularFigures,
                         std::optional<KeyValueAction> action, QWidget* parent)
    : QWidget(parent), _labelPhrase(std::move(label)), _value(std::move(value)) {
    _label.setStyle(designText().keyLabel);
    _valueText.setStyle(tabularFigures ? DesignText::tabular(designText().body)
                                       : designText().body);
    _valueText.setText(shownValue());
    if (action) {
        // The action is a real child button with its own tap; the row around it is not pressable.
        auto* button = new CircleIconButton(action->icon, action->label, this);
        button->setCircleFill(CircleIconButtonFill::link);
        button->setOnTap(std::move(action->onTap));
        _action = button;
    }
    applyTexts();
    if (_labelPhrase.translated()) {
        _languageLifetime.addDispose(vexo::subscribe(currentLanguage(), [this] { applyTexts(); }));
    }
}

KeyValueRow::~KeyValueRow() = default;

void KeyValueRow::applyTexts() {
    // Only the label is set again here; the value text keeps what the constructor gave it.
    _label.setText(_labelPhrase.in(l10n()));
    updateGeometry();
    update();
}

void KeyValueRow::setCardEdges(CardEdges edges) {
    _edges = edges;
    updateGeometry();
    update();
}

double KeyValueRow::textWidth(double width) const {
    // The text has 18 before it, and after it either 18 or the gap, the button and 18. At a width
    // of 300 that leaves 264; with a button 36 wide it leaves 300 - 18 - 66 = 216. A row too
    // narrow for this gets 0.
    const double right = _action ? 12 + _action->width() + 18 : 18;
    return std::max(0.0, width - 18 - right);
}

int KeyValueRow::heightForWidth(int width) const {
    const double text = textWidth(width);
    const double content = _label.sizeFor(text).height() + _valueText.sizeFor(text).height();
    const double action = _action ? _action->height() : 0;
    // The 22 is 11 above and 11 below the taller of the texts and the button. Texts of 16 and 20
    // beside a button of 40 give 40 + 22 = 62 before the edge padding. The button thus sets the
    // height until the texts wrap past it.
    return static_cast<int>(
        std::ceil(std::max(content, action) + 22 + _edges.paddingAbove() + _edges.paddingBelow()));
}

QSize KeyValueRow::sizeHint() const {
    const double text = std::max(_label.maxIntrinsicWidth(), _valueText.maxIntrinsicWidth());
    const double width = 18 + text + (_action ? 12 + _action->width() + 18 : 18);
    return {static_cast<int>(std::ceil(width)), heightForWidth(static_cast<int>(width))};
}

QSize KeyValueRow::minimumSizeHint() const {
    // The height is the one needed at the current width, so wrapped text is not cut, while the
    // width may shrink to 0.
    return {0, heightForWidth(width())};
}

void KeyValueRow::resizeEvent(QResizeEvent*) {
    if (_action) {
        const double top = _edges.paddingAbove();
        const double bottom = height() - _edges.paddingBelow();
        // The button ends 18 from the right, matching the room textWidth reserves, and is centred
        // between the edge paddings.
        _action->move(width() - 18 - _action->width(),
                      static_cast<int>((top + bottom - _action->height()) / 2));
    }
}

void KeyValueRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double text = textWidth(width());
    const double top = 11 + _edges.paddingAbove();
    // Measured at the same width as in heightForWidth; with another width the lines could wrap
    // differently and the value would not start right below the label.
    const double labelHeight = _label.sizeFor(text).height();
    _label.paint(painter, QRectF(18, top, text, labelHeight), textSecondary());
    // A missing value is drawn in the label's secondary colour, so that it does not read as real
    // data.
    _valueText.paint(painter,
                     QRectF(18, top + labelHeight, text, _valueText.sizeFor(text).height()),
                     _value ? textPrimary() : textSecondary());
}

// ---- SettingsGroup ----

class SettingsGroup::Card final : public QWidget {
public:
    explicit Card(SettingsGroup& group, QWidget* parent) : QWidget(parent), _group(group) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Palette& p = designColors().palette();
        painter.fillPath(outerPath(RoundedRectBorder{radius::card}, rect()), p.surface);
        // The card is painted beneath its rows. The lines still show because they lie between two
        // KeyValueRows, which paint text and no background.
        for (const double y : _group.dividerPositions()) {
            // The indent at both ends lines the divider up with the text of the rows: in a card
            // 300 wide it runs from 18 to 282.
            painter.fillRect(QRectF(kDividerIndent, y, width() - 2 * kDividerIndent, 1), p.divider);
        }
    }

private:
    SettingsGroup& _group;
};

SettingsGroup::SettingsGroup(std::optional<Phrase> header, std::optional<Phrase> footer,
                             std::vector<QWidget*> rows, QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (header) {
        auto* label = new TextLabel(*header, designText().sectionHeader,
                                    [] { return designColors().palette().textMuted; });
        auto* padded = new QHBoxLayout;
        padded->setContentsMargins(16, 0, 16, 8);
        padded->addWidget(label);
        column->addLayout(padded);
    }
    _card = new Card(*this, this);
    auto* stack = new QVBoxLayout(_card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QWidget* row = rows[i];
        // CardRow is a separate base beside the widget class, so a cross cast finds it. Widgets
        // that are not CardRows are stacked as they are.
        if (auto* edged = dynamic_cast<CardRow*>(row)) {
            // The flags are first and last. Three rows get {true, false}, {false, false} and
            // {false, true}; a single row is both, {true, true}.
            edged->setCardEdges({i == 0, i + 1 == rows.size()});
        }
        stack->addWidget(row);
        // Kept in the order of the layout, because dividerPositions compares neighbours by index.
        _rows.emplace_back(row);
    }
    column->addWidget(_card);
    if (footer) {
        auto* label = new TextLabel(*footer, designText().footnote,
                                    [] { return designColors().palette().textMuted; });
        auto* padded = new QHBoxLayout;
        padded->setContentsMargins(16, 8, 16, 0);
        padded->addWidget(label);
        column->addLayout(padded);
    }
}

SettingsGroup::~SettingsGroup() = default;

QWidget* SettingsGroup::card() const {
    return _card.data();
}

std::vector<double> SettingsGroup::dividerPositions() const {
    std::vector<double> positions;
    for (std::size_t i = 1; i < _rows.size(); ++i) {
        // A line needs a KeyValueRow on both sides. For two of them, then a SettingsRow, then
        // another KeyValueRow, the single line is between the first two. A row that has been
        // deleted reads as null, fails the cast and gets no line.
        if (qobject_cast<KeyValueRow*>(_rows[i - 1].data()) &&
            qobject_cast<KeyValueRow*>(_rows[i].data())) {
            // The top of the lower row, in the card's coordinates since the card is its parent. It
            // is read at each paint, so the lines follow the layout when rows change height.
            positions.push_back(_rows[i]->geometry().top());
        }
    }
    return positions;
}

} // namespace tovik
