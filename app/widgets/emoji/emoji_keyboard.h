#pragma once

#include "app/models/emoji/emoji_catalog.h"
#include "app/models/emoji/emoji_grid_layout.h"
#include "app/models/emoji/emoji_keywords.h"
#include "app/models/emoji/emoji_panel_motion.h"
#include "app/models/x_scroll.h"
#include "app/widgets/emoji/emoji_category_strip.h"
#include "app/widgets/emoji/emoji_grid_view.h"
#include "vexo/src/anim/drag_gesture.h"
#include "vexo/src/anim/scroll_view.h"
#include "vexo/src/async/weak.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QGraphicsOpacityEffect;

namespace tovik {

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

} // namespace tovik
