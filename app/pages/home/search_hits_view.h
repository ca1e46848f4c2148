#pragma once

#include "vexo/src/anim/scroll_view.h"

#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

class DesktopScrollbar;

// One row of a search result list.
struct SearchHitRow {
    std::optional<std::int64_t> avatarId;
    QString title;
    QString subtitle;
    QString time;
    std::function<void()> onTap;
};

// A painted list of search results with the app's scroll behaviour and thin scrollbar: only
// the rows in view are drawn. A click on a row (a press and release without a drag, not the
// press that stops a fling) opens it.
class SearchHitsView final : public vexo::ScrollView {
    Q_OBJECT

public:
    static constexpr double kRowHeight = 74;

    explicit SearchHitsView(QWidget* parent = nullptr);
    ~SearchHitsView() override;

    // Shows `rows` from the top.
    void setRows(std::vector<SearchHitRow> rows);
    const std::vector<SearchHitRow>& rows() const { return _rows; }
    // The rows drawn by the last paint.
    int paintedRows() const { return _painted; }
    double offset() const { return position().pixels(); }
    DesktopScrollbar& scrollbar() const;
    // The index of the row under a point of the view, if any.
    std::optional<int> rowAt(QPointF viewPoint) const;

protected:
    void layoutContent() override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void tapped(QPointF globalPosition);

    std::vector<SearchHitRow> _rows;
    int _painted = 0;
    QPointer<DesktopScrollbar> _scrollbar;
    // Where a press that may still become a click went down.
    std::optional<QPointF> _tapFrom;
    // The press stopped a moving list: it opens nothing.
    bool _pressStoppedFling = false;
};

} // namespace tovik
