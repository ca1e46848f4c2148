/*
 * Shows the chat list through a pane that holds tiles only for the rows in view. Layout turns the
 * scroll offset into a range of indexes, gives each dialog id a lasting slot and has
 * `itemBuilder()` create or update that slot's tile. A change in one dialog skips layout and goes
 * through `rowChanged()` to its tile, while model, language, palette and style changes call
 * `reshowAll()`. `ChatListView` owns the pane, connects it to the model and must delete the
 * scroller before the pane goes.
 */
#include "app/pages/home/chat_list_view.h"

#include "app/l10n/current_l10n.h"
#include "app/pages/home/chat_list_model.h"
#include "app/pages/home/dialog_tile.h"
#include "app/pages/home/first_rows_paint_trace.h"
#include "app/widgets/desktop_scrollbar.h"
#include "app/widgets/kit_accessibility.h"
#include "vexo/src/anim/pane.h"
#include "vexo/src/anim/scroll_position.h"
#include "vexo/src/ui/lifetime.h"

#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <set>

namespace tovik {

// The pane behind the list: one slot per dialog id, kept while the dialog stays in view.
class ChatListRows final : public vexo::Pane {
public:
    ChatListRows(ChatListModel& model, ChatListView::Actions actions, vexo::XDrop* drop)
        : _model(model), _actions(std::move(actions)), _drop(drop) {}

    // Makes the tile of a slot or updates the one it has. An existing tile is returned untouched
    // when its selection and pin are as last shown and no full reshow is due, so plain scrolling
    // does not read the rows again.
    QWidget* itemBuilder(Slot slot, QWidget* existing) override {
        const QString dialogId = _idOfSlot.value(slot);
        auto* tile = qobject_cast<DialogTile*>(existing);
        const bool selected = _selectedId && *_selectedId == dialogId;
        const bool pinned = _model.pinnedInFolder(dialogId);
        if (!tile) {
            tile = new DialogTile;
            if (_paintTrace) {
                _paintTrace->watch(*tile, dialogId);
            }
        } else if (tile->selected() == selected && _shownPinned.value(slot) == pinned &&
                   !_reshowAll) {
            return tile; // its row changes reach it directly
        }
        // Remembered for the comparison above and for `rowChanged()`, which shows the tile again
        // with the same pin.
        _shownPinned.insert(slot, pinned);
        tile->show(_model.row(dialogId, l10n()), selected, pinned);
        DialogTile::Actions actions;
        actions.onTap = [open = _actions.onOpen, dialogId] {
            if (open) {
                open(dialogId);
            }
        };
        // The menu exists only while a folder is chosen. Choosing another chip makes the model
        // notify, and the full reshow that follows replaces the tile's whole set of actions, so a
        // tile kept under "All" loses its menu.
        if (_model.selectedFolder() && _actions.onMenu) {
            actions.onMenu = [menu = _actions.onMenu, dialogId](QPoint at) { menu(dialogId, at); };
        }
        if (_actions.onDropFiles) {
            actions.onDropFiles = [send = _actions.onDropFiles,
                                   dialogId](const QList<vexo::XDropFile>& items) {
                send(dialogId, items);
            };
        }
        actions.onStep = [this, dialogId](int delta) { step(dialogId, delta); };
        tile->setActions(std::move(actions));
        tile->setDrops(_drop, _dropsAllowed);
        return tile;
    }

    void performLayout() override {
        vexo::PaneView& pane = *view();
        vexo::ScrollPosition& position = pane.position();
        const auto& ids = _model.shownIds();
        const double rowHeight = DialogTile::kHeight;
        const double viewport = size().height();
        position.applyViewportDimension(viewport);
        // The scroll range is what does not fit: 10 rows of 70 plus 8 below them in a viewport of
        // 400 give 308. A list that fits gives 0.
        position.applyContentDimensions(
            0, std::max(0.0, static_cast<double>(ids.size()) * rowHeight + kBottomRoom - viewport));
        // Read after both dimensions are applied, so the rows are placed by the offset that holds
        // for the current list length and height.
        const double top = position.pixels();
        // With rows of 70, an offset of 150 and a viewport of 300, `first` is 2 and `last` is 7,
        // so rows 2 to 6 are built and row 2 sits at y = -10. The bounds keep an offset beyond
        // either end from indexing outside the list.
        const int first = std::max(0, static_cast<int>(std::floor(top / rowHeight)));
        const int last = std::min(static_cast<int>(ids.size()),
                                  static_cast<int>(std::ceil((top + viewport) / rowHeight)));
        std::set<Slot> wanted;
        for (int index = first; index < last; ++index) {
            const Slot slot = slotOf(ids[static_cast<std::size_t>(index)]);
            wanted.insert(slot);
            // Built anew, or brought up to date when its selection or pin changed.
            if (QWidget* box = buildChild(slot)) {
                box->setGeometry(0, static_cast<int>(std::lround(index * rowHeight - top)),
                                 static_cast<int>(size().width()), static_cast<int>(rowHeight));
            }
        }
        // Collected first, so that no slot is removed while `boxes()` is being walked.
        std::vector<Slot> leaving;
        for (const auto& [slot, box] : boxes()) {
            if (!wanted.contains(slot)) {
                leaving.push_back(slot);
            }
        }
        for (Slot slot : leaving) {
            invokeLayoutRemove(slot);
            // The model follows a dialog from the moment its row is read; releasing it here keeps
            // the followed rows to those in view.
            _model.release(_idOfSlot.value(slot));
            _shownPinned.remove(slot);
        }
        // Cleared only after the loop, as `itemBuilder()` reads it for every slot it visits.
        _reshowAll = false;
        keepTabStop();
    }

    // Shows the changed row again, alone, when it is in view.
    void rowChanged(const QString& dialogId) {
        // A dialog scrolled out of view keeps its slot but has no tile, so the cast gives null and
        // nothing is shown. Selection and pin are passed on as they were, since changes to those
        // arrive through layout.
        const auto slot = _slotOfId.find(dialogId);
        if (slot == _slotOfId.end()) {
            return;
        }
        if (auto* tile = qobject_cast<DialogTile*>(boxOf(*slot))) {
            tile->show(_model.row(dialogId, l10n()), tile->selected(), _shownPinned.value(*slot));
        }
    }

    void setSelectedId(const std::optional<QString>& dialogId) {
        _selectedId = dialogId;
        // The next layout shows again only the tiles whose selection differs, normally the old and
        // the new one.
        markNeedsLayout();
    }

    void setDropsAllowed(bool allowed) {
        if (allowed == _dropsAllowed) {
            return;
        }
        _dropsAllowed = allowed;
        // Built tiles are told directly, without a layout; tiles built later get the flag in
        // `itemBuilder()`.
        for (const auto& [slot, box] : boxes()) {
            if (auto* tile = qobject_cast<DialogTile*>(box)) {
                tile->setDrops(_drop, allowed);
            }
        }
    }

    void reshowAll() {
        _reshowAll = true;
        markNeedsLayout();
    }

    // Moves the keyboard focus `delta` rows on from a dialog's row, scrolling that row into view.
    void step(const QString& fromId, int delta) {
        const auto& ids = _model.shownIds();
        const auto from = std::find(ids.begin(), ids.end(), fromId);
        if (from == ids.end()) {
            return;
        }
        // From row 0 a delta of -1 gives -1 and the focus stays where it is; the same goes for a
        // step past the last row.
        const auto index = (from - ids.begin()) + delta;
        if (index < 0 || index >= static_cast<std::ptrdiff_t>(ids.size())) {
            return;
        }
        const QString targetId = ids[static_cast<std::size_t>(index)];
        const double rowHeight = DialogTile::kHeight;
        const double top = static_cast<double>(index) * rowHeight;
        vexo::ScrollPosition& position = view()->position();
        const double viewport = size().height();
        // Scrolls just far enough. With rows of 70, a viewport of 300 and an offset of 150, a step
        // to row 1 jumps to 70 and a step to row 7, which ends at 560, jumps to 260.
        if (top < position.pixels()) {
            position.jumpTo(top);
        } else if (top + rowHeight > position.pixels() + viewport) {
            position.jumpTo(top + rowHeight - viewport);
        }
        // A row that was out of view has no tile until layout has run, so without this `tileOf()`
        // would find nothing to focus.
        flushLayoutSync();
        if (DialogTile* tile = tileOf(targetId)) {
            tile->setFocus(Qt::OtherFocusReason);
        }
    }

    void traceFirstPaint(FirstRowsPaintTrace* trace) { _paintTrace = trace; }

    DialogTile* tileOf(const QString& dialogId) const {
        const auto slot = _slotOfId.find(dialogId);
        return slot == _slotOfId.end() ? nullptr : qobject_cast<DialogTile*>(boxOf(*slot));
    }

private:
    // Room left below the last row, counted in the scroll range.
    static constexpr double kBottomRoom = 8;

    // One row is the list's tab stop: the last one focused while it is built, else the selected
    // chat's, else the topmost in view.
    void keepTabStop() {
        std::vector<QWidget*> rows;
        QWidget* preferred = nullptr;
        QWidget* topmost = nullptr;
        for (const auto& [slot, box] : boxes()) {
            if (!box || box->isHidden()) {
                continue;
            }
            rows.push_back(box);
            if (_selectedId && _idOfSlot.value(slot) == *_selectedId) {
                preferred = box;
            }
            // A row that ends at or above the top edge is out of view: y = -70 with a height of 70
            // is passed over, y = -10 counts.
            if (box->y() + box->height() > 0 && (!topmost || box->y() < topmost->y())) {
                topmost = box;
            }
        }
        // The qualifier is needed: inside the class the plain name finds this method and hides the
        // free function.
        tovik::keepTabStop(rows, preferred ? preferred : topmost);
    }

    Slot slotOf(const QString& dialogId) {
        // A dialog gets its number once and keeps it, so it holds on to its tile when the order
        // changes. Both maps are filled together and must stay each other's inverse.
        const auto found = _slotOfId.find(dialogId);
        if (found != _slotOfId.end()) {
            return *found;
        }
        const Slot slot = _nextSlot++;
        _slotOfId.insert(dialogId, slot);
        _idOfSlot.insert(slot, dialogId);
        return slot;
    }

    ChatListModel& _model;
    ChatListView::Actions _actions;
    vexo::XDrop* _drop;
    bool _dropsAllowed = false;
    QHash<QString, Slot> _slotOfId;
    QHash<Slot, QString> _idOfSlot;
    QHash<Slot, bool> _shownPinned;
    std::optional<QString> _selectedId;
    Slot _nextSlot = 0;
    bool _reshowAll = false;
    QPointer<FirstRowsPaintTrace> _paintTrace;
};

ChatListView::ChatListView(ChatListModel& model, Actions actions, vexo::XDrop* drop,
                           QWidget* parent)
    : QWidget(parent), _rows(std::make_unique<ChatListRows>(model, std::move(actions), drop)) {
    _view = new vexo::PaneView(_rows.get(), this);
    _view->setObjectName(QStringLiteral("ChatListScroller"));
    _rows->traceFirstPaint(new FirstRowsPaintTrace(model, this));
    setAccessibleRole(*_view, QAccessible::List);
    new DesktopScrollbar(*_view);
    // The model has room for one such callback, so it can report single rows to one view at a
    // time.
    model.setOnRowChanged(
        [rows = _rows.get()](const QString& dialogId) { rows->rowChanged(dialogId); });
    vexo::disposeBy(vexo::subscribe(model, [this] { _rows->reshowAll(); }),
                    vexo::lifetimeOf(*this));
    vexo::disposeBy(vexo::subscribe(currentLanguage(),
                                    [this, &model] {
                                        // The kept rows are dropped before the next layout, which
                                        // would otherwise show them in the old language.
                                        model.forgetRows();
                                        _rows->reshowAll();
                                    }),
                    vexo::lifetimeOf(*this));
}

ChatListView::~ChatListView() {
    // The pane outlives its view.
    delete _view;
}

void ChatListView::setSelectedId(const std::optional<QString>& dialogId) {
    _rows->setSelectedId(dialogId);
}

DialogTile* ChatListView::tileOf(const QString& dialogId) const {
    return _rows->tileOf(dialogId);
}

void ChatListView::setDropsAllowed(bool allowed) {
    _rows->setDropsAllowed(allowed);
}

int ChatListView::builtTiles() const {
    return static_cast<int>(_rows->boxes().size());
}

bool ChatListView::event(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        _rows->reshowAll();
    }
    return QWidget::event(event);
}

void ChatListView::resizeEvent(QResizeEvent*) {
    _view->setGeometry(rect());
}

} // namespace tovik
