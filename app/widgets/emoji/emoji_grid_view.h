#pragma once

#include "app/models/x_scroll.h"
#include "vexo/src/anim/scroll_view.h"

#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace tovik {

// One group of the grid: its key ("recent", "search" or a segment's text form), its title (the
// recent group only) and its glyphs.
struct EmojiGridGroup {
    QString key;
    bool titled = false;
    QStringList glyphs;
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
