#pragma once

#include "app/models/emoji/emoji_catalog.h"
#include "app/models/emoji/emoji_grid_layout.h"
#include "app/models/emoji/emoji_keywords.h"
#include "app/models/emoji/emoji_panel_motion.h"
#include "app/models/x_scroll.h"
#include "vexo/src/anim/drag_gesture.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/async/weak.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QGraphicsOpacityEffect;

namespace tovik {

class EmojiGridView;
class EmojiCategoryStrip;
class EmojiRecents;
class Keyboard;
class SearchField;

// The emoji panel that the chat screen shows in place of the keyboard under the composer: a
// search field, a strip of group icons and a scrolling grid of glyphs (the recently used ones
// first, then the catalogue's groups, or the search results while a query is typed). A click on
// a glyph emits `glyphChosen`.
//
// The panel can be pulled up towards `Keyboard`'s expanded height and pulled down to close it,
// from its header, from its grid while the grid is at its top, and from the chat's message
// stream, which forwards its drags here. `Keyboard` holds every height and fraction; the panel
// only moves them (`EmojiPanelMotion`) and follows them: while it is being dismissed its content
// keeps the compact height and fades.
//
// The chat screen gives it the full height it may take (`Keyboard::height`) as its geometry.
class ChatEmojiKeyboard final : public QWidget, public vexo::HasWeak {
    Q_OBJECT

public:
    static constexpr double kHeaderHeight = 54;
    static constexpr double kHeaderPadding = 12;
    static constexpr double kStripHeight = 36;

    ChatEmojiKeyboard(Keyboard& keyboard, EmojiRecents& recents, QWidget* parent = nullptr);
    ~ChatEmojiKeyboard() override;

    // For the chat screen, each returning at once.
    void settleDismiss() { _motion.settleDismiss(); }
    bool absorbPanOffset(bool atEdge, double dy) { return _motion.absorbPanOffset(atEdge, dy); }
    void panDragStart() { _motion.panDragStart(); }
    bool panDragEnd(double velocity) { return _motion.panDragEnd(velocity); }

    // What the panel shows, for its tests and pictures.
    bool hasCatalog() const { return _catalog != nullptr; }
    bool searching() const;
    SearchField* searchField() const { return _search; }
    EmojiCategoryStrip* strip() const { return _strip; }
    EmojiGridView* grid() const { return _grid; }
    QWidget* header() const { return _header; }
    const EmojiPanelMotion& panMotion() const { return _motion; }
    std::optional<EmojiSegment> selectedSegment() const { return _selected; }

    // Scrolls the group ("recent", "search" or a segment's text form) to the grid's top.
    void jumpTo(const QString& groupKey);

Q_SIGNALS:
    void glyphChosen(const QString& glyph);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildContent();
    void watchHeaderDrags(QWidget* widget);
    void onKeyboard();
    void search(const QString& text);
    void rebuildGroups();
    void relayout();
    void dropSearchFocus();
    QCoro::Task<void> loadCatalog();
    QCoro::Task<void> loadKeywords();

    Keyboard& _keyboard;
    EmojiRecents& _recents;
    EmojiPanelMotion _motion;
    std::shared_ptr<const EmojiCatalog> _catalog;
    std::shared_ptr<const EmojiKeywords> _keywords;
    std::unique_ptr<XScroll> _scroll;
    QPointer<QWidget> _content;
    QPointer<QWidget> _header;
    QPointer<SearchField> _search;
    QPointer<EmojiCategoryStrip> _strip;
    QPointer<EmojiGridView> _grid;
    QPointer<QGraphicsOpacityEffect> _fade;
    vexo::DragGesture _headerDrag;
    QStringList _results;
    std::optional<EmojiSegment> _selected = EmojiSegment::people;
    // Set while the panel tears its children down: their last events are no gestures.
    bool _closing = false;
};

// One group of the grid: its key ("recent", "search" or a segment's text form), its title (the
// recent group only) and its glyphs.
struct EmojiGridGroup {
    QString key;
    bool titled = false;
    QStringList glyphs;
};

// The strip of group icons above the grid: the recent group's (when there are recent glyphs),
// then one per catalogue group, all equally wide. A click on one asks to jump there.
class EmojiCategoryStrip final : public QWidget {
public:
    struct Item {
        QString key;
        bool recent = false;
        std::optional<EmojiSegment> segment;
    };

    EmojiCategoryStrip(std::function<void(const QString&)> onJump, QWidget* parent);

    void setItems(std::vector<Item> items, std::optional<EmojiSegment> selected);
    const std::vector<Item>& items() const { return _items; }
    QRectF itemRect(int index) const;

    static constexpr double kIconSize = 18;
    static constexpr double kIdleOpacity = 0.45;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void(const QString&)> _onJump;
    std::vector<Item> _items;
    std::optional<EmojiSegment> _selected;
};

// The scrolling grid of glyphs, painted; only the visible rows are drawn.
class EmojiGridView final : public vexo::ScrollView {
public:
    static constexpr double kTitledHeader = 24;
    static constexpr double kPlainHeader = 8;
    static constexpr double kGroupSpacer = 18;
    static constexpr double kGlyphScale = 0.72;

    EmojiGridView(XScroll& scroll, QWidget* parent);

    void setGroups(std::vector<EmojiGridGroup> groups);
    const std::vector<EmojiGridGroup>& groups() const { return _groups; }
    // The glyph under a point of the view.
    std::optional<QString> glyphAt(QPointF viewPoint) const;
    // Where a cell is in the view's coordinates (before clipping).
    std::optional<QRectF> cellRect(const QString& groupKey, int index) const;
    // Where a group's header starts in the content.
    std::optional<double> groupTop(const QString& groupKey) const;

    std::function<void(const QString&)> onGlyph;
    std::function<void()> onUserScrollStart;

private:
    class Content;
    QPointer<Content> _cells;
    std::vector<EmojiGridGroup> _groups;
};

} // namespace tovik
