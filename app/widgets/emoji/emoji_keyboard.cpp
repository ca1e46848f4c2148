/*
 * Builds the emoji panel and keeps it in step with the keyboard state, the recent glyphs, the
 * language and the search text. rebuildGroups() decides what the grid and the strip hold;
 * relayout() decides where they sit and how far they have faded. The child widgets exist only once
 * the catalogue is there, either at construction or when a coroutine resumes, so code that may run
 * earlier tests the pointers first. Drags on the header and on the grid both go to _motion, while
 * heights and the dismissal fraction are read back from _keyboard.
 */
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
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tovik {

namespace {

const QString kRecentEmojiGroup = QStringLiteral("recent");
const QString kSearchEmojiGroup = QStringLiteral("search");

// A key that is no segment's text gives nothing, and jumpTo() then hands the strip an empty
// selection.
std::optional<EmojiSegment> emojiSegmentOfKey(const QString& key) {
    for (EmojiSegment segment : kEmojiSegments) {
        if (emojiSegmentText(segment) == key) {
            return segment;
        }
    }
    return std::nullopt;
}

} // namespace

// A header drag counts as a pull on a grid at its top, hence the fixed true. Its release velocity
// is passed with the sign turned, whereas the scroll's velocity below goes in as it comes. A
// cancelled drag ends with velocity 0, so that panDragStart() still gets its matching end.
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
    // Unlike the hook above, this one clears the focus of whichever widget in the application
    // holds it, inside the panel or not.
    _motion.onClearFocus = [] {
        if (QWidget* focused = QApplication::focusWidget()) {
            focused->clearFocus();
        }
    };
    // Has to exist before buildContent(), which hands it to the grid by reference.
    _scroll = std::make_unique<XScroll>(XScrollCallbacks{
        .onDragEnd = [this](double velocity) { return _motion.panDragEnd(velocity); },
        .onDragStart =
            [this] {
                dropSearchFocus();
                _motion.panDragStart();
            },
        .onUserOffset =
            [this](double delta, XScrollPosition& position) {
                // Less-or-equal, so a position pulled beyond the start also counts as the top.
                const bool atTop = position.pixels() <= position.minScrollExtent();
                return _motion.absorbPanOffset(atTop, delta);
            },
    });

    // The callbacks capture this, so the subscriptions belong to the lifetime that the destructor
    // disposes before it deletes the content. They may fire before the content is built; the
    // methods they call allow for that.
    vexo::Dispose& lifetime = vexo::lifetimeOf(*this);
    vexo::disposeBy(vexo::subscribe(_keyboard, [this] { onKeyboard(); }), lifetime);
    vexo::disposeBy(vexo::subscribe(_recents, [this] { rebuildGroups(); }), lifetime);
    vexo::disposeBy(vexo::subscribe(currentLanguage(),
                                    [this] {
                                        // Matching takes the language code, so the query runs
                                        // again. This also sends the grid back to its top.
                                        search(_search ? _search->text() : QString());
                                        update();
                                    }),
                    lifetime);

    _catalog = EmojiCatalog::loaded();
    _keywords = EmojiKeywords::loaded();
    // With the catalogue at hand the widgets are ready when the constructor returns; otherwise the
    // panel is a bare background until loadCatalog() resumes. Missing keywords hold nothing up: a
    // query just finds no glyphs until they arrive.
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
    // Deleting the content can still send events through eventFilter(), and the flag keeps them
    // from _keyboard and _headerDrag. The content is deleted by hand because QWidget's destructor
    // would get to it only after this class's members, _scroll among them, are gone.
    _closing = true;
    vexo::lifetimeOf(*this).dispose();
    delete _content.data(); // the grid detaches from the scroll controller before it goes
}

QCoro::Task<void> ChatEmojiKeyboard::loadCatalog() {
    // Taken before the co_await: the panel may be destroyed while the load is pending, and then no
    // member may be touched afterwards.
    const auto self = vexo::weak(this);
    auto catalog = co_await EmojiCatalog::load();
    // The second test keeps buildContent() from running twice.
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
    // A query typed during the load came out empty; running it again fills the grid without
    // another keystroke.
    if (_search) {
        search(_search->text());
    }
}

void ChatEmojiKeyboard::buildContent() {
    _content = new QWidget(this);
    _fade = new QGraphicsOpacityEffect(_content);
    // An enabled opacity effect makes Qt render the content through an offscreen pixmap, so it
    // stays off until relayout() needs a fade.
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

    // Has to follow the creation of the search field, since the filter goes only on widgets that
    // exist at this moment. Installing it again on the input does no harm: Qt keeps one entry per
    // filter object.
    watchHeaderDrags(_header);
    // A child created after its parent became visible starts hidden, which happens when the
    // catalogue arrives late.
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
    // A press on the search field lands on that field and not on the header, so descendants are
    // watched too. Their positions are taken in global coordinates, which stay comparable between
    // widgets and while the panel moves under the pointer.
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

// Trims as search() does, so a query of spaces leaves the groups and the strip in place.
bool ChatEmojiKeyboard::searching() const {
    return _search && !_search->text().trimmed().isEmpty();
}

void ChatEmojiKeyboard::onKeyboard() {
    if (!_keyboard.emojiShown()) {
        _motion.stop();
    }
    relayout();
}

// With a query typed, an empty result shows as an empty grid; without one _results goes unused, as
// rebuildGroups() asks searching(). The jump comes last because the old offset belonged to other
// content.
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

// Grid and strip are filled with the same keys, so that a click on the strip finds its group in
// jumpTo(). During a search there is a single untitled group and the strip gets no items.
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
        // The compact height is kept during a dismissal even when the panel is lower than that;
        // the panel clips the overhang.
        const double inner = dismissal > 0 ? _keyboard.emojiCompactHeight() : height();
        _content->setGeometry(0, 0, width(), int(std::lround(inner)));
        const int w = _content->width();
        _header->setGeometry(0, 0, w, int(kHeaderHeight));
        const int searchHeight = _search->sizeHint().height();
        _search->setGeometry(int(kHeaderPadding), (int(kHeaderHeight) - searchHeight) / 2,
                             w - 2 * int(kHeaderPadding), searchHeight);
        const bool stripShown = !searching();
        _strip->setVisible(stripShown);
        // Without the strip the grid moves up into its place: it starts at 54 during a search and
        // at 54 + 36 = 90 otherwise. A content 300 high leaves it 246 or 210, and the bound of 0
        // covers a content lower than that start.
        const int gridTop = int(kHeaderHeight) + (stripShown ? int(kStripHeight) : 0);
        _strip->setGeometry(0, int(kHeaderHeight), w, int(kStripHeight));
        _grid->setGeometry(0, gridTop, w, std::max(0, _content->height() - gridTop));
        const double opacity = std::clamp(1.0 - dismissal, 0.0, 1.0);
        // A dismissal of 0.25 gives an opacity of 0.75; back at 1 the effect is switched off
        // again.
        _fade->setEnabled(opacity < 1.0);
        _fade->setOpacity(opacity);
    }
    // paintEvent() reads the dismissal as well, so the background needs a repaint even before
    // there is any content.
    update();
}

// A key that the grid does not hold changes nothing but the focus, as with a segment's key while
// search results are shown.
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
    // A group near the end may not be able to reach the top: with its top at 900 and a maximum
    // extent of 700 the grid stops at 700. The strip still selects the group asked for.
    const double target = std::min(*top, position.maxScrollExtent());
    const auto duration = tovik::motion().scroll.duration();
    if (duration.count() == 0) {
        position.jumpTo(target);
    } else {
        position.animateTo(target, duration, curves::easeInOut);
    }
    _selected = emojiSegmentOfKey(groupKey);
    // items() refers to the strip's own list, but setItems() takes its argument by value, so the
    // copy is complete before the strip replaces anything.
    _strip->setItems(_strip->items(), _selected);
}

void ChatEmojiKeyboard::dropSearchFocus() {
    // Only the search input's own focus is dropped. The focus-out then passes eventFilter(), which
    // reports the search as inactive.
    if (_search && _search->input().hasFocus()) {
        _search->input().clearFocus();
    }
}

void ChatEmojiKeyboard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double dismissal = _keyboard.dismissal();
    const QColor background = designColors().palette().surface;
    const double opacity = std::clamp(1.0 - dismissal, 0.0, 1.0);
    // The opacity effect covers _content alone, so the background fades here by the same formula
    // as in relayout().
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
