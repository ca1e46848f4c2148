/*
 * Stacks the command list above the member list and treats their rows as one numbered run with a
 * single highlight. Indices count the commands first, and row() maps an index to the list that has
 * it, so moving and choosing need not know which list they act on. The constructor, each move and
 * each resize end in showHighlighted(), which marks the row and scrolls the command list to it. An
 * empty input creates no list, so its pointer stays null and is tested before use.
 */
#include "app/widgets/composer/suggestion_panel.h"

#include "app/core/design/design_colors.h"
#include "app/core/design/design_text.h"
#include "app/widgets/composer/suggestion_list.h"
#include "app/widgets/outline_shape.h"
#include "vexo/src/anim/scroll_position.h"

#include <QPainter>

#include <algorithm>

namespace tovik {
namespace {

// The room of the hairline between the two lists.
constexpr int kSuggestionPanelGap = 1;

// Rows are taken with the mouse; the keyboard stays in the composer.
void keepSuggestionFocusOut(QWidget& widget) {
    // The child search is recursive and reaches the rows inside the scroll views. It covers only
    // widgets that exist already, so it must run after both lists are built.
    widget.setFocusPolicy(Qt::NoFocus);
    for (QWidget* child : widget.findChildren<QWidget*>()) {
        child->setFocusPolicy(Qt::NoFocus);
    }
}

} // namespace

ComposerSuggestionPanel::ComposerSuggestionPanel(
    std::vector<proto::BotCommand> commands, std::vector<std::shared_ptr<Member>> members,
    std::function<void(const proto::BotCommand&)> onCommand,
    std::function<void(const Member&)> onMember, Keyboard* keyboard, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ComposerSuggestionPanel"));
    if (!commands.empty()) {
        _commands =
            new CommandSuggestion(std::move(commands), std::move(onCommand), keyboard, this);
    }
    if (!members.empty()) {
        _mentions = new MentionSuggestion(std::move(members), std::move(onMember), keyboard, this);
    }
    keepSuggestionFocusOut(*this);
    // The top row's fills keep inside the rounded corners above it.
    if (SuggestionRow* top = row(0)) {
        // Row 0 is a member row when there are no commands.
        top->setShape(CardRowBorder{radius::sheet, 0});
    }
    showHighlighted();
}

int ComposerSuggestionPanel::commandRows() const {
    return _commands ? _commands->list().rowCount() : 0;
}

int ComposerSuggestionPanel::rowCount() const {
    return commandRows() + (_mentions ? _mentions->list().rowCount() : 0);
}

// With three commands and two members, index 3 is the first member, while -1 and 5 give null.
SuggestionRow* ComposerSuggestionPanel::row(int index) const {
    if (index < 0 || index >= rowCount()) {
        return nullptr;
    }
    QWidget* widget = index < commandRows() ? _commands->list().row(index)
                                            : _mentions->list().row(index - commandRows());
    return qobject_cast<SuggestionRow*>(widget);
}

void ComposerSuggestionPanel::moveHighlight(int step) {
    const int count = rowCount();
    if (count == 0) {
        return;
    }
    // The remainder of a negative number is negative in C++, so count is added before the second
    // one. With five rows, a step of -1 from 0 gives -1, then 4; a step of 1 from 4 gives 0.
    _highlighted = ((_highlighted + step) % count + count) % count;
    showHighlighted();
}

bool ComposerSuggestionPanel::chooseHighlighted() {
    SuggestionRow* chosen = row(_highlighted);
    if (!chosen) {
        // Tells the caller that nothing was chosen, as in a panel without rows.
        return false;
    }
    chosen->choose();
    return true;
}

void ComposerSuggestionPanel::showHighlighted() {
    for (int i = 0; i < rowCount(); ++i) {
        if (SuggestionRow* each = row(i)) {
            each->setHighlighted(i == _highlighted);
        }
    }
    // Keep the highlighted command in the command list's view.
    SuggestionRow* current = row(_highlighted);
    // Member rows need no scrolling here. With no command list commandRows() is 0, so this also
    // guards the use of _commands below.
    if (!current || _highlighted >= commandRows()) {
        return;
    }
    vexo::ScrollPosition& position = _commands->list().scrollView().position();
    // The row's y is measured within the scrolled content, so it compares directly with the scroll
    // offset. In a view 280 high at offset 0, a row from 280 to 336 moves the offset to 336 - 280
    // = 56, just enough to show it.
    const double top = current->y();
    const double bottom = top + current->height();
    const double viewport = _commands->list().height();
    if (top < position.pixels()) {
        position.jumpTo(top);
    } else if (bottom > position.pixels() + viewport) {
        position.jumpTo(bottom - viewport);
    }
}

QSize ComposerSuggestionPanel::sizeHint() const {
    int height = 0;
    if (_commands) {
        height += _commands->sizeHint().height();
    }
    if (_mentions) {
        height += _mentions->sizeHint().height();
    }
    if (_commands && _mentions) {
        // The gap counts only between two lists: heights of 224 and 168 give 224 + 1 + 168 = 393.
        height += kSuggestionPanelGap;
    }
    return {320, height};
}

void ComposerSuggestionPanel::resizeEvent(QResizeEvent*) {
    int top = 0;
    if (_commands) {
        const int height = _commands->sizeHint().height();
        _commands->setGeometry(0, top, width(), height);
        top += height + (_mentions ? kSuggestionPanelGap : 0);
    }
    if (_mentions) {
        _mentions->setGeometry(0, top, width(), _mentions->sizeHint().height());
    }
    // Comes after the lists are placed, because the scrolling depends on the command list's new
    // height.
    showHighlighted();
}

void ComposerSuggestionPanel::paintSheet(QPainter& painter, const QRectF& rect) {
    // Saved and restored so that antialiasing does not stay on in the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outerPath(CardRowBorder{radius::sheet, 0}, rect),
                     designColors().palette().surface);
    painter.restore();
}

void ComposerSuggestionPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSheet(painter, rect());
    const Palette& colors = designColors().palette();
    if (_commands && _mentions) {
        painter.fillRect(QRectF(kHairlineInset, _mentions->y() - kSuggestionPanelGap / 2.0 - 0.25,
                                width() - 2 * kHairlineInset, 0.5),
                         colors.divider);
    }
}

} // namespace tovik
