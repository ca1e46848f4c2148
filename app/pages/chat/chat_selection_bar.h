#pragma once

#include "app/core/design/design_icons.h"
#include "app/l10n/phrase.h"
#include "app/widgets/text_block.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace tovik {

// The bar that takes the composer's place while messages are selected: its actions spaced
// evenly, each a glyph over a label in the action's colour (Forward in the brand colour,
// Delete in the danger colour), on the surface colour with a divider line on top.
class ChatSelectionBar final : public QWidget {
    Q_OBJECT

public:
    enum class Action { forward, remove };

    static constexpr double kSelectionSidePadding = 16;
    static constexpr double kSelectionGlyphSize = 18;

    ChatSelectionBar(std::function<void(Action action, QRect globalRect)> onAction,
                     QWidget* parent = nullptr);

    // Forward is offered only while every selected message may be forwarded.
    void setForwardOffered(bool offered);
    bool forwardOffered() const { return _forwardOffered; }
    // The action's rectangle in the bar; empty when it is not offered.
    QRectF actionRect(Action action) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Entry {
        Action action;
        IconGlyph glyph;
        Phrase label;
    };
    std::vector<Entry> entries() const;
    std::optional<Action> actionAt(QPointF position) const;

    std::function<void(Action, QRect)> _onAction;
    bool _forwardOffered = true;
    std::optional<Action> _pressed;
    TextBlock _text;
};

} // namespace tovik
