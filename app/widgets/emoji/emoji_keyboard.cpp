#include "app/widgets/emoji/emoji_keyboard.h"

#include "app/core/design/curves.h"
#include "app/core/design/design_colors.h"
#include "app/core/design/design_icons.h"
#include "app/core/design/design_motion.h"
#include "app/core/design/design_text.h"
#include "app/l10n/current_l10n.h"
#include "app/models/emoji/emoji_recents.h"
#include "app/models/keyboard.h"
#include "app/widgets/search_field.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/ui/lifetime.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {

const QString kRecentEmojiGroup = QStringLiteral("recent");
const QString kSearchEmojiGroup = QStringLiteral("search");

std::optional<EmojiSegment> emojiSegmentOfKey(const QString& key) {
    for (EmojiSegment segment : kEmojiSegments) {
        if (emojiSegmentText(segment) == key) {
            return segment;
        }
    }
    return std::nullopt;
}

IconGlyph emojiStripIcon(const EmojiCategoryStrip::Item& item) {
    if (item.recent || !item.segment) {
        return DesignIcons::clock;
    }
    switch (*item.segment) {
    case EmojiSegment::people:
        return DesignIcons::emojiPeople;
    case EmojiSegment::animalsAndNature:
        return DesignIcons::emojiAnimals;
    case EmojiSegment::foodAndDrink:
        return DesignIcons::emojiFood;
    case EmojiSegment::activityAndSport:
        return DesignIcons::emojiActivity;
    case EmojiSegment::travelAndPlaces:
        return DesignIcons::emojiTravel;
    case EmojiSegment::objects:
        return DesignIcons::emojiObjects;
    case EmojiSegment::symbols:
        return DesignIcons::emojiSymbols;
    case EmojiSegment::flags:
        return DesignIcons::emojiFlags;
    }
    return DesignIcons::emoji;
}

// The emoji face alone: the text faces would draw some glyphs (digits of keycaps, symbols) in
// black and white.
QFont emojiCellFont(double pixelSize) {
    QFont font;
    font.setFamilies(designText().fonts().emojiFamilies);
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return font;
}

} // namespace

// The grid's cells: group headers, rows of glyphs and spacers, painted for the rows in view.
class EmojiGridView::Content final : public QWidget {
public:
    explicit Content(EmojiGridView& view) : QWidget(&view), _view(view) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAttribute(Qt::WA_TransparentForMouseEvents); // the view takes every pointer
    }

    struct Placed {
        double top = 0;     // the header's top
        double gridTop = 0; // the first row's top
        double bottom = 0;  // after the spacer
    };

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const auto placed = place(width);
        return placed.empty() ? 0 : int(std::ceil(placed.back().bottom));
    }

    std::vector<Placed> place(double width) const {
        const EmojiGridLayout layout = EmojiGridLayout::of(width);
        std::vector<Placed> placed;
        double y = 0;
        for (const EmojiGridGroup& group : _view._groups) {
            Placed p;
            p.top = y;
            p.gridTop = y + (group.titled ? kTitledHeader : kPlainHeader);
            p.bottom = p.gridTop + layout.gridHeight(int(group.glyphs.size())) + kGroupSpacer;
            y = p.bottom;
            placed.push_back(p);
        }
        return placed;
    }

    QRectF cellRect(const EmojiGridLayout& layout, const Placed& placed, int index) const {
        const int row = index / layout.columns;
        const int column = index % layout.columns;
        return QRectF(layout.sidePadding + column * (layout.cell + layout.columnGap),
                      placed.gridTop + row * (layout.cell + layout.rowGap), layout.cell,
                      layout.cell);
    }

    void forgetGlyphImages() { _glyphImages.clear(); }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const EmojiGridLayout layout = EmojiGridLayout::of(width());
        const auto placed = place(width());
        const QRectF visible = event->rect();
        for (size_t g = 0; g < placed.size(); ++g) {
            const EmojiGridGroup& group = _view._groups[g];
            if (placed[g].bottom < visible.top() || placed[g].top > visible.bottom()) {
                continue;
            }
            if (group.titled) {
                painter.setFont(designText().caption.font());
                painter.setPen(designColors().palette().textSecondary);
                painter.drawText(QRectF(layout.sidePadding, placed[g].top,
                                        width() - 2 * layout.sidePadding, kTitledHeader),
                                 Qt::AlignLeft | Qt::AlignVCenter, l10n().frequentlyUsedEmoji());
            }
            const double rowStep = layout.cell + layout.rowGap;
            const int firstRow =
                std::max(0, int(std::floor((visible.top() - placed[g].gridTop) / rowStep)));
            const int lastRow = int(std::floor((visible.bottom() - placed[g].gridTop) / rowStep));
            const int count = int(group.glyphs.size());
            for (int row = firstRow; row <= lastRow; ++row) {
                for (int column = 0; column < layout.columns; ++column) {
                    const int index = row * layout.columns + column;
                    if (index >= count) {
                        break;
                    }
                    const QRectF cell = cellRect(layout, placed[g], index);
                    painter.drawPixmap(cell.topLeft(),
                                       glyphImage(group.glyphs[index], layout.cell));
                }
            }
        }
    }

private:
    // A glyph drawn once per cell size; colour bitmaps are costly to scale on every paint.
    const QPixmap& glyphImage(const QString& glyph, double side) {
        const double ratio = devicePixelRatioF();
        if (side != _imageSide || ratio != _imageRatio) {
            _glyphImages.clear();
            _imageSide = side;
            _imageRatio = ratio;
        }
        auto found = _glyphImages.find(glyph);
        if (found != _glyphImages.end()) {
            return found.value();
        }
        QPixmap image(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))));
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setFont(emojiCellFont(kGlyphScale * side));
        painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, glyph);
        painter.end();
        return _glyphImages.insert(glyph, image).value();
    }

    EmojiGridView& _view;
    QHash<QString, QPixmap> _glyphImages;
    double _imageSide = 0;
    double _imageRatio = 0;
};

EmojiGridView::EmojiGridView(XScroll& scroll, QWidget* parent) : vexo::ScrollView(parent, &scroll) {
    setObjectName(QStringLiteral("emoji-grid"));
    _cells = new Content(*this);
    setContent(_cells);
    auto pressedAt = std::make_shared<std::optional<QPointF>>();
    listenToPointer([this, pressedAt](PointerPhase phase, QPointF global) {
        switch (phase) {
        case PointerPhase::down:
            *pressedAt = global;
            break;
        case PointerPhase::move:
            if (*pressedAt && (global - **pressedAt).manhattanLength() > vexo::DragGesture::kSlop) {
                pressedAt->reset(); // a drag, not a click
            }
            break;
        case PointerPhase::up:
            if (*pressedAt && onGlyph) {
                if (auto glyph = glyphAt(mapFromGlobal(global))) {
                    onGlyph(*glyph);
                }
            }
            pressedAt->reset();
            break;
        case PointerPhase::cancel:
            pressedAt->reset();
            break;
        }
    });
}

void EmojiGridView::setGroups(std::vector<EmojiGridGroup> groups) {
    _groups = std::move(groups);
    relayout();
    _cells->update();
}

std::optional<double> EmojiGridView::groupTop(const QString& groupKey) const {
    const auto placed = _cells->place(width());
    for (size_t g = 0; g < _groups.size(); ++g) {
        if (_groups[g].key == groupKey) {
            return placed[g].top;
        }
    }
    return std::nullopt;
}

std::optional<QRectF> EmojiGridView::cellRect(const QString& groupKey, int index) const {
    const EmojiGridLayout layout = EmojiGridLayout::of(width());
    const auto placed = _cells->place(width());
    for (size_t g = 0; g < _groups.size(); ++g) {
        if (_groups[g].key == groupKey && index >= 0 && index < _groups[g].glyphs.size()) {
            return _cells->cellRect(layout, placed[g], index).translated(0, _cells->y());
        }
    }
    return std::nullopt;
}

std::optional<QString> EmojiGridView::glyphAt(QPointF viewPoint) const {
    const QPointF at = viewPoint - QPointF(0, _cells->y());
    const EmojiGridLayout layout = EmojiGridLayout::of(width());
    const auto placed = _cells->place(width());
    for (size_t g = 0; g < _groups.size(); ++g) {
        if (at.y() < placed[g].gridTop || at.y() >= placed[g].bottom) {
            continue;
        }
        const double rowStep = layout.cell + layout.rowGap;
        const double columnStep = layout.cell + layout.columnGap;
        const double x = at.x() - layout.sidePadding;
        const double y = at.y() - placed[g].gridTop;
        if (x < 0) {
            return std::nullopt;
        }
        const int row = int(y / rowStep);
        const int column = int(x / columnStep);
        if (column >= layout.columns || x - column * columnStep > layout.cell ||
            y - row * rowStep > layout.cell) {
            return std::nullopt; // in a gap
        }
        const int index = row * layout.columns + column;
        if (index < _groups[g].glyphs.size()) {
            return _groups[g].glyphs[index];
        }
        return std::nullopt;
    }
    return std::nullopt;
}

EmojiCategoryStrip::EmojiCategoryStrip(std::function<void(const QString&)> onJump, QWidget* parent)
    : QWidget(parent), _onJump(std::move(onJump)) {
    setObjectName(QStringLiteral("emoji-strip"));
}

void EmojiCategoryStrip::setItems(std::vector<Item> items, std::optional<EmojiSegment> selected) {
    _items = std::move(items);
    _selected = selected;
    update();
}

QRectF EmojiCategoryStrip::itemRect(int index) const {
    if (_items.empty()) {
        return {};
    }
    const double side = double(width()) / double(_items.size());
    return QRectF(index * side, 0, side, height());
}

void EmojiCategoryStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = designColors().palette().textSecondary;
    for (int i = 0; i < int(_items.size()); ++i) {
        const Item& item = _items[size_t(i)];
        const bool selected = item.recent ? !_selected : item.segment == _selected;
        const QRectF box = itemRect(i);
        const QRectF icon(box.center().x() - kIconSize / 2, box.center().y() - kIconSize / 2,
                          kIconSize, kIconSize);
        painter.setOpacity(selected ? 1.0 : kIdleOpacity);
        icons().paint(painter, emojiStripIcon(item), icon, color);
    }
}

void EmojiCategoryStrip::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void EmojiCategoryStrip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        return;
    }
    for (int i = 0; i < int(_items.size()); ++i) {
        if (itemRect(i).contains(event->position())) {
            if (_onJump) {
                _onJump(_items[size_t(i)].key);
            }
            return;
        }
    }
}

ChatEmojiKeyboard::ChatEmojiKeyboard(Keyboard& keyboard, EmojiRecents& recents, QWidget* parent)
    : QWidget(parent)
    , _keyboard(keyboard)
    , _recents(recents)
    , _motion(keyboard)
    , _headerDrag(vexo::DragGesture::Axis::vertical,
                  {.start = [this] { _motion.panDragStart(); },
                   .update = [this](QPointF delta) { _motion.absorbPanOffset(true, delta.y()); },
                   .end = [this](QPointF velocity) { _motion.panDragEnd(-velocity.y()); },
                   .cancel = [this] { _motion.panDragEnd(0); }}) {
    setObjectName(QStringLiteral("emoji-panel"));
    _motion.onTakeFocus = [this] { dropSearchFocus(); };
    _motion.onClearFocus = [] {
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
    };
    _scroll = std::make_unique<XScroll>(XScrollCallbacks{
        .onDragEnd = [this](double velocity) { return _motion.panDragEnd(velocity); },
        .onDragStart =
            [this] {
                dropSearchFocus();
                _motion.panDragStart();
            },
        .onUserOffset =
            [this](double delta, XScrollPosition& position) {
                const bool atTop = position.pixels() <= position.minScrollExtent();
                return _motion.absorbPanOffset(atTop, delta);
            },
    });

    vexo::Dispose& lifetime = vexo::lifetimeOf(*this);
    vexo::disposeBy(vexo::subscribe(_keyboard, [this] { onKeyboard(); }), lifetime);
    vexo::disposeBy(vexo::subscribe(_recents, [this] { rebuildGroups(); }), lifetime);
    vexo::disposeBy(vexo::subscribe(currentLanguage(),
                                    [this] {
                                        search(_search ? _search->text() : QString());
                                        update();
                                    }),
                    lifetime);

    _catalog = EmojiCatalog::loaded();
    _keywords = EmojiKeywords::loaded();
    if (_catalog) {
        buildContent();
    } else {
        vexo::detach(loadCatalog());
    }
    if (!_keywords) {
        vexo::detach(loadKeywords());
    }
}

ChatEmojiKeyboard::~ChatEmojiKeyboard() {
    _closing = true;
    vexo::lifetimeOf(*this).dispose();
    delete _content.data(); // the grid detaches from the scroll controller before it goes
}

QCoro::Task<void> ChatEmojiKeyboard::loadCatalog() {
    const auto self = vexo::weak(this);
    auto catalog = co_await EmojiCatalog::load();
    if (!self || _catalog) {
        co_return;
    }
    _catalog = std::move(catalog);
    buildContent();
}

QCoro::Task<void> ChatEmojiKeyboard::loadKeywords() {
    const auto self = vexo::weak(this);
    auto keywords = co_await EmojiKeywords::load();
    if (!self) {
        co_return;
    }
    _keywords = std::move(keywords);
    if (_search) {
        search(_search->text());
    }
}

void ChatEmojiKeyboard::buildContent() {
    _content = new QWidget(this);
    _fade = new QGraphicsOpacityEffect(_content);
    _fade->setEnabled(false);
    _content->setGraphicsEffect(_fade);

    _header = new QWidget(_content);
    _header->setObjectName(QStringLiteral("emoji-header"));
    _search = new SearchField(
        SearchField::Settings{
            .hint = Phrase(&AppLocalizations::searchEmoji),
            .onSurface = true,
            .onChanged = [this](const QString& text) { search(text); },
        },
        _header);
    _search->setObjectName(QStringLiteral("emoji-search"));
    _search->input().installEventFilter(this);

    _strip = new EmojiCategoryStrip([this](const QString& key) { jumpTo(key); }, _content);
    _grid = new EmojiGridView(*_scroll, _content);
    _grid->onGlyph = [this](const QString& glyph) { Q_EMIT glyphChosen(glyph); };

    watchHeaderDrags(_header);
    _content->show();
    rebuildGroups();
    relayout();
}

void ChatEmojiKeyboard::watchHeaderDrags(QWidget* widget) {
    widget->installEventFilter(this);
    for (QWidget* child : widget->findChildren<QWidget*>()) {
        child->installEventFilter(this);
    }
}

bool ChatEmojiKeyboard::eventFilter(QObject* watched, QEvent* event) {
    if (_closing) {
        return false;
    }
    if (_search && watched == &_search->input() &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        _keyboard.setEmojiSearchActive(event->type() == QEvent::FocusIn);
    }
    const bool inHeader =
        _header && watched->isWidgetType() &&
        (watched == _header || _header->isAncestorOf(static_cast<QWidget*>(watched)));
    if (inHeader) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                _headerDrag.press(mouse->globalPosition());
            }
            break;
        }
        case QEvent::MouseMove:
            _headerDrag.move(static_cast<QMouseEvent*>(event)->globalPosition());
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                _headerDrag.release(static_cast<QMouseEvent*>(event)->globalPosition());
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event); // the controls under the header still get it
}

bool ChatEmojiKeyboard::searching() const {
    return _search && !_search->text().trimmed().isEmpty();
}

void ChatEmojiKeyboard::onKeyboard() {
    if (!_keyboard.emojiShown()) {
        _motion.stop();
    }
    relayout();
}

void ChatEmojiKeyboard::search(const QString& text) {
    const QString query = text.trimmed();
    _results = !query.isEmpty() && _keywords ? _keywords->match(query, l10n().languageCode())
                                             : QStringList();
    rebuildGroups();
    relayout();
    if (_grid) {
        _grid->position().jumpTo(0);
    }
}

void ChatEmojiKeyboard::rebuildGroups() {
    if (!_catalog || !_grid) {
        return;
    }
    std::vector<EmojiGridGroup> groups;
    std::vector<EmojiCategoryStrip::Item> items;
    if (searching()) {
        groups.push_back({kSearchEmojiGroup, false, _results});
    } else {
        if (!_recents.glyphs().isEmpty()) {
            groups.push_back({kRecentEmojiGroup, true, _recents.glyphs()});
            items.push_back({kRecentEmojiGroup, true, std::nullopt});
        }
        for (const EmojiGroup& group : _catalog->groups()) {
            const QString key = emojiSegmentText(group.segment);
            groups.push_back({key, false, group.glyphs});
            items.push_back({key, false, group.segment});
        }
    }
    _grid->setGroups(std::move(groups));
    _strip->setItems(std::move(items), _selected);
}

void ChatEmojiKeyboard::relayout() {
    const double dismissal = _keyboard.dismissal();
    if (_content) {
        const double inner = dismissal > 0 ? _keyboard.emojiCompactHeight() : height();
        _content->setGeometry(0, 0, width(), int(std::lround(inner)));
        const int w = _content->width();
        _header->setGeometry(0, 0, w, int(kHeaderHeight));
        const int searchHeight = _search->sizeHint().height();
        _search->setGeometry(int(kHeaderPadding), (int(kHeaderHeight) - searchHeight) / 2,
                             w - 2 * int(kHeaderPadding), searchHeight);
        const bool stripShown = !searching();
        _strip->setVisible(stripShown);
        const int gridTop = int(kHeaderHeight) + (stripShown ? int(kStripHeight) : 0);
        _strip->setGeometry(0, int(kHeaderHeight), w, int(kStripHeight));
        _grid->setGeometry(0, gridTop, w, std::max(0, _content->height() - gridTop));
        const double opacity = std::clamp(1.0 - dismissal, 0.0, 1.0);
        _fade->setEnabled(opacity < 1.0);
        _fade->setOpacity(opacity);
    }
    update();
}

void ChatEmojiKeyboard::jumpTo(const QString& groupKey) {
    dropSearchFocus();
    if (!_grid) {
        return;
    }
    const std::optional<double> top = _grid->groupTop(groupKey);
    if (!top) {
        return;
    }
    vexo::ScrollPosition& position = _grid->position();
    const double target = std::min(*top, position.maxScrollExtent());
    const auto duration = tovik::motion().scroll.duration();
    if (duration.count() == 0) {
        position.jumpTo(target);
    } else {
        position.animateTo(target, duration, curves::easeInOut);
    }
    _selected = emojiSegmentOfKey(groupKey);
    _strip->setItems(_strip->items(), _selected);
}

void ChatEmojiKeyboard::dropSearchFocus() {
    if (_search && _search->input().hasFocus()) {
        _search->input().clearFocus();
    }
}

void ChatEmojiKeyboard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double dismissal = _keyboard.dismissal();
    const QColor background = designColors().palette().surface;
    const double opacity = std::clamp(1.0 - dismissal, 0.0, 1.0);
    painter.setOpacity(opacity);
    const double inner = _content ? _content->height() : height();
    painter.fillRect(QRectF(0, 0, width(), std::min<double>(inner, height())), background);
}

void ChatEmojiKeyboard::resizeEvent(QResizeEvent*) {
    relayout();
}

void ChatEmojiKeyboard::mousePressEvent(QMouseEvent* event) {
    event->accept(); // a click on the panel's background reaches nothing behind it
}

} // namespace tovik
