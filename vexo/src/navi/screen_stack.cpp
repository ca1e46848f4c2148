#include "vexo/src/navi/screen_stack.h"

#include "vexo/src/core/frame_ticker.h"
#include "vexo/src/core/time_context.h"
#include "vexo/src/navi/screen_back_handler.h"
#include "vexo/src/navi/screen_entry_view.h"
#include "vexo/src/navi/screen_stack_accessible.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QTextEdit>

#include <algorithm>
#include <optional>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>

namespace vexo {

using ScreenSet = std::unordered_set<ScreenPtr, ScreenHash, ScreenEqual>;

namespace {

ScreenSet toSet(const std::vector<ScreenPtr>& screens) {
    return ScreenSet(screens.begin(), screens.end());
}

bool isEditableText(const QWidget* widget) {
    if (auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return !line->isReadOnly();
    }
    if (auto* text = qobject_cast<const QTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
        return !spin->isReadOnly();
    }
    return false;
}

} // namespace

struct ScreenStack::Entry {
    std::shared_ptr<ScreenSlot> slot;
    QPointer<ScreenEntryView> view;
    QPointer<QWidget> presenter;
    ScreenBackHandler* backHandler = nullptr; // a child of the view
    Unsubscribe stopRebuilds;
    Unsubscribe stopFollowing;
    // The widget of this entry that last had the keyboard focus: it takes it back when the
    // entries over this one leave (a menu returns the keys to the row it was opened on).
    QPointer<QWidget> lastFocus;
};

ScreenStack::ScreenStack(ScreenStackConfiguration configuration, QWidget* parent)
    : QWidget(parent), _configuration(std::move(configuration)) {
    // Qt would describe a plain widget itself, listing every entry: this goes first.
    QAccessible::registerAccessibleInterface(new ScreenStackAccessible(this));
    setFocusPolicy(Qt::NoFocus);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now) {
            return;
        }
        if (_home && _home->view && _home->view->isAncestorOf(now)) {
            _home->lastFocus = now;
        }
        for (const auto& entry : _entries) {
            if (entry->view && entry->view->isAncestorOf(now)) {
                entry->lastFocus = now;
            }
        }
    });
    _home = makeEntry(_configuration.home, std::chrono::milliseconds{0}, 1.0);
    for (const auto& screen : _configuration.stack) {
        _entries.push_back(makeEntry(screen, screen->transitionDuration(), 1.0));
    }
    synchronise();
    updateCanPop();
    scheduleFocusHandoff();
    relayout();
}

ScreenStack::~ScreenStack() {
    // Screens still on display get no `onRemoved`: disposal is not a removal.
    dropWeak(); // what the destructor settles must already see this object gone
    for (auto& entry : _entries) {
        disposeEntry(*entry);
    }
    disposeEntry(*_home);
}

std::unique_ptr<ScreenStack::Entry>
ScreenStack::makeEntry(const ScreenPtr& screen, std::chrono::milliseconds duration, double value) {
    auto entry = std::make_unique<Entry>();
    entry->slot = std::make_shared<ScreenSlot>(screen, duration, value);
    entry->slot->setArea(size());
    entry->view = new ScreenEntryView(entry->slot, this);
    QWidget* presenter = screen->buildPresenter(entry->view);
    if (!presenter) {
        presenter = new QWidget(entry->view);
    } else if (presenter->parentWidget() != entry->view) {
        presenter->setParent(entry->view);
    }
    entry->presenter = presenter;
    entry->view->setPresenter(presenter);
    presenter->show();
    entry->backHandler = new ScreenBackHandler(*entry->slot, *entry->view);

    Entry* raw = entry.get();
    // The status too: whether the content absorbs pointers may change when a run ends.
    Unsubscribe followValue =
        subscribe(entry->slot->controller(), [this, raw] { layoutEntry(*raw); });
    Unsubscribe followStatus =
        subscribe(entry->slot->controller().statusChanges(), [this, raw] { layoutEntry(*raw); });
    entry->stopFollowing = [followValue, followStatus] {
        followValue();
        followStatus();
    };
    if (auto* emitter = dynamic_cast<Emitter*>(screen.get())) {
        entry->stopRebuilds = subscribe(*emitter, [raw] { rebuildContent(*raw); });
    }
    return entry;
}

void ScreenStack::disposeEntry(Entry& entry) {
    if (entry.stopRebuilds) {
        std::exchange(entry.stopRebuilds, nullptr)();
    }
    if (entry.stopFollowing) {
        std::exchange(entry.stopFollowing, nullptr)();
    }
    if (_focusedSlot == entry.slot.get()) {
        _focusedSlot = nullptr;
    }
    entry.slot->controller().stop();
    if (entry.view) {
        entry.backHandler->configure(false, nullptr);
        entry.view->hide();
        // Later: the entry may go away from inside an event of its own content.
        entry.view->deleteLater();
    }
}

void ScreenStack::setConfiguration(ScreenStackConfiguration configuration) {
    // A focus that leaves with its entries, or that is nowhere, goes back to the widget that had
    // it last in the topmost entry that stays; one that an action has put elsewhere stays there.
    const auto returnFocus = [this](const std::vector<Entry*>& leaving) {
        const auto inLeaving = [&leaving](const QWidget* widget) {
            return std::any_of(leaving.begin(), leaving.end(), [widget](const Entry* entry) {
                return entry->view && (entry->view == widget || entry->view->isAncestorOf(widget));
            });
        };
        if (QWidget* focused = QApplication::focusWidget(); focused && !inLeaving(focused)) {
            return;
        }
        std::vector<Entry*> staying{_home.get()};
        for (const auto& entry : _entries) {
            if (!entry->slot->removing() &&
                std::find(leaving.begin(), leaving.end(), entry.get()) == leaving.end()) {
                staying.push_back(entry.get());
            }
        }
        for (auto it = staying.rbegin(); it != staying.rend(); ++it) {
            QWidget* back = (*it)->lastFocus;
            if (back && back->isVisible() && back->isEnabled()) {
                back->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    };
    const ScreenSet oldSet = toSet(_configuration.stack);
    const ScreenSet newSet = toSet(configuration.stack);
    _configuration = std::move(configuration);
    _reconfiguring = true;
    updateHome(_configuration.home);

    // Entries whose screen left start their exit; they keep their place until it ends.
    std::vector<Entry*> leaving;
    for (const auto& entry : _entries) {
        if (!entry->slot->removing() && !newSet.contains(entry->slot->screen())) {
            leaving.push_back(entry.get());
        }
    }
    returnFocus(leaving);
    for (Entry* entry : leaving) {
        startExit(*entry);
    }
    // New screens get an entry that runs its entry transition.
    for (const auto& screen : _configuration.stack) {
        if (!oldSet.contains(screen)) {
            _entries.push_back(makeEntry(screen, screen->transitionDuration(), 0.0));
            _entries.back()->slot->controller().forward();
        }
    }
    reorder();
    synchronise();
    updateCanPop();
    scheduleFocusHandoff();
    relayout();

    _reconfiguring = false;
    for (ScreenSlot* slot : std::exchange(_exitsEndedWhileReconfiguring, {})) {
        finishExit(slot);
    }
}

void ScreenStack::rebuildContent(Entry& entry) {
    if (!entry.presenter) {
        return;
    }
    entry.slot->screen()->rebuildPresenter(*entry.presenter);
    if (entry.view) {
        entry.view->retakePicture();
    }
}

void ScreenStack::rebuildScreens() {
    auto rebuild = [](Entry& entry) {
        if (!entry.slot->removing()) {
            rebuildContent(entry);
        }
    };
    rebuild(*_home);
    for (auto& entry : _entries) {
        rebuild(*entry);
    }
}

void ScreenStack::reorder() {
    // The new order of the staying entries: for each screen of the list, the first entry that is
    // not removing and shows an equal screen.
    std::vector<Entry*> ordered;
    std::unordered_set<const Entry*> taken;
    for (const auto& screen : _configuration.stack) {
        for (const auto& entry : _entries) {
            if (!entry->slot->removing() && !taken.contains(entry.get()) &&
                entry->slot->screen()->equals(*screen)) {
                ordered.push_back(entry.get());
                taken.insert(entry.get());
                break;
            }
        }
    }
    // Removing entries stay where they are; every other position takes the next entry of the
    // new order; what is left of the new order goes on top.
    std::unordered_map<const Entry*, std::unique_ptr<Entry>> staying;
    std::vector<std::unique_ptr<Entry>> removing(_entries.size());
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i]->slot->removing()) {
            removing[i] = std::move(_entries[i]);
        } else {
            const Entry* key = _entries[i].get();
            staying.emplace(key, std::move(_entries[i]));
        }
    }
    std::vector<std::unique_ptr<Entry>> rewritten;
    rewritten.reserve(removing.size());
    std::size_t next = 0;
    for (auto& entry : removing) {
        if (entry) {
            rewritten.push_back(std::move(entry));
        } else if (next < ordered.size()) {
            rewritten.push_back(std::move(staying.at(ordered[next++])));
        }
    }
    for (; next < ordered.size(); ++next) {
        rewritten.push_back(std::move(staying.at(ordered[next])));
    }
    // An entry neither removing nor in the list cannot arise from the steps above; should it,
    // it goes without a transition.
    for (auto& [key, entry] : staying) {
        if (entry) {
            disposeEntry(*entry);
        }
    }
    _entries = std::move(rewritten);
}

void ScreenStack::updateHome(const ScreenPtr& home) {
    const ScreenPtr& current = _home->slot->screen();
    if (home == current) {
        return;
    }
    const Screen& newHome = *home;
    const Screen& oldHome = *current;
    if (typeid(newHome) == typeid(oldHome)) {
        // Same class: the entry keeps its content and state and takes the new object.
        _home->slot->setScreen(home);
        if (_home->stopRebuilds) {
            std::exchange(_home->stopRebuilds, nullptr)();
        }
        if (auto* emitter = dynamic_cast<Emitter*>(home.get())) {
            Entry* raw = _home.get();
            _home->stopRebuilds = subscribe(*emitter, [raw] { rebuildContent(*raw); });
        }
        rebuildContent(*_home);
        return;
    }
    disposeEntry(*_home);
    _home = makeEntry(home, std::chrono::milliseconds{0}, 1.0);
    _order.clear();
    scheduleFocusHandoff();
}

void ScreenStack::startExit(Entry& entry) {
    ScreenSlot& slot = *entry.slot;
    slot.setRemoving();
    entry.backHandler->configure(false, nullptr);
    if (slot.gesture()) {
        slot.setGesture(
            std::make_shared<SettlingGesture>(slot.gesture(), slot.controller().value(), 0.0));
    }
    if (slot.hidden()) {
        finishExit(&slot);
        return;
    }
    const auto self = vexo::weak(this);
    ScreenSlot* raw = &slot;
    slot.controller().setPaused(false);
    slot.controller().reverse([self, raw](AnimationEnd end) {
        auto* stack = self.get();
        if (stack && end == AnimationEnd::completed) {
            stack->finishExit(raw);
        }
    });
}

void ScreenStack::finishExit(ScreenSlot* slot) {
    auto it = std::find_if(_entries.begin(), _entries.end(),
                           [slot](const auto& entry) { return entry->slot.get() == slot; });
    if (it == _entries.end()) {
        return;
    }
    if (_reconfiguring) {
        // Ended at once (hidden, or no duration): finish once the new configuration stands.
        _exitsEndedWhileReconfiguring.push_back(slot);
        return;
    }
    std::unique_ptr<Entry> entry = std::move(*it);
    _entries.erase(it);
    const ScreenPtr screen = entry->slot->screen();
    _order.erase(std::remove(_order.begin(), _order.end(), entry->view.data()), _order.end());
    disposeEntry(*entry);
    entry.reset();
    screen->onRemoved();
    scheduleFocusHandoff();
    relayout();
}

void ScreenStack::synchronise() {
    const ScreenSet hidden = toSet(_configuration.hidden);
    const ScreenSet beside = toSet(_configuration.beside);
    ScreenSlot* base = _home->slot.get();
    for (auto& entry : _entries) {
        ScreenSlot& slot = *entry->slot;
        if (slot.removing()) {
            continue;
        }
        slot.setHidden(hidden.contains(slot.screen()));
        slot.setAnchor(beside.contains(slot.screen()) ? base : nullptr);
        slot.setPlace(_configuration.place);
        slot.setDress(_configuration.dress);
        slot.controller().setPaused(slot.hidden());
        if (!slot.hidden() && !slot.anchor()) {
            base = &slot;
        }
    }
}

void ScreenStack::updateCanPop() {
    const bool canPop = std::any_of(_entries.begin(), _entries.end(), [](const auto& entry) {
        return entry->slot->covers() && entry->slot->screen()->canPop();
    });
    if (canPop == _canPop) {
        return;
    }
    _canPop = canPop;
    const auto self = vexo::weak(this);
    frameTicker().afterNextFrame([self] {
        if (auto* stack = self.get()) {
            stack->_navigationChanges.notifyListeners();
        }
    });
}

void ScreenStack::scheduleFocusHandoff() {
    // Nothing to hand over while the top entry is the one that has it.
    if (_focusHandoffPending || topEntry()->slot.get() == _focusedSlot) {
        return;
    }
    _focusHandoffPending = true;
    const auto self = vexo::weak(this);
    frameTicker().afterNextFrame([self] {
        if (auto* stack = self.get()) {
            stack->_focusHandoffPending = false;
            stack->handOffFocus();
        }
    });
}

void ScreenStack::handOffFocus() {
    Entry* top = topEntry();
    if (!top || top->slot.get() == _focusedSlot || !top->view) {
        return;
    }
    _focusedSlot = top->slot.get();
    // Like a focus scope becoming the first focus of its parent: the focus moves only when it
    // is inside the stack already, or nowhere.
    QWidget* focused = QApplication::focusWidget();
    if (focused && focused != this && !isAncestorOf(focused)) {
        return;
    }
    // A focus already in the top entry, or in a page shown beside it, stays where it is.
    for (const auto& entry : _entries) {
        const ScreenSlot& slot = *entry->slot;
        const bool withTop = entry.get() == top || (slot.anchor() && !slot.hidden());
        if (focused && withTop && !slot.removing() && entry->view &&
            entry->view->isAncestorOf(focused)) {
            return;
        }
    }
    QWidget* target = top->lastFocus ? top->lastFocus.data() : top->view->focusWidget();
    if (!target || !target->isVisible() || !target->isEnabled()) {
        target = top->view->focusWidget();
    }
    if (!target || !target->isVisible() || !target->isEnabled()) {
        target = top->view;
    }
    target->setFocus(Qt::OtherFocusReason);
}

void ScreenStack::relayout() {
    layoutEntry(*_home);
    Entry* top = nullptr;
    for (auto& entry : _entries) {
        if (entry->slot->covers()) {
            top = entry.get();
        }
    }
    for (auto& entry : _entries) {
        layoutEntry(*entry);
        if (entry->slot->removing()) {
            continue;
        }
        const ScreenPtr& screen = entry->slot->screen();
        const bool enabled = entry.get() == top && _canPop && screen->canPop();
        entry->backHandler->configure(enabled, enabled ? screen->popAction() : nullptr);
    }
    restack();
}

void ScreenStack::layoutEntry(Entry& entry) {
    if (!entry.view) {
        return;
    }
    ScreenSlot& slot = *entry.slot;
    slot.setArea(size());
    QRect area = rect();
    if (slot.place()) {
        if (auto placed = slot.place()(*slot.screen(), area)) {
            area = *placed;
        }
    }
    if (slot.dress()) {
        slot.dress()(*slot.screen(), *entry.view);
    }
    const TransitionFrame frame = slot.screen()->buildTransition(slot);
    const QRect geometry =
        area.translated(static_cast<int>(std::lround(frame.offsetX * area.width())),
                        static_cast<int>(std::lround(frame.offsetY * area.height())));
    if (entry.view->geometry() != geometry) {
        entry.view->setGeometry(geometry);
    }
    entry.view->setAbsorbingPointers(frame.absorbsPointers);
    const bool shown = !slot.hidden();
    if (entry.view->isVisibleTo(this) != shown) {
        entry.view->setVisible(shown);
    }
    // After showing: the picture is taken of content at the entry's size.
    const bool atRest = geometry == area && frame.opacity >= 1.0;
    entry.view->setTransitionFrame(shown && !atRest ? std::optional(frame.opacity) : std::nullopt);
}

void ScreenStack::restack() {
    std::vector<QWidget*> order;
    order.reserve(_entries.size() + 1);
    order.push_back(_home->view);
    for (const auto& entry : _entries) {
        order.push_back(entry->view);
    }
    if (order == _order) {
        return;
    }
    for (QWidget* view : order) {
        view->raise();
    }
    _order = std::move(order);
}

void ScreenStack::resizeEvent(QResizeEvent*) {
    layoutEntry(*_home);
    for (auto& entry : _entries) {
        layoutEntry(*entry);
    }
}

void ScreenStack::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && dismiss()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ScreenStack::dismiss() {
    QWidget* focused = QApplication::focusWidget();
    if (isEditableText(focused)) {
        // The focus leaves the field for the entry around it, so the next Escape reaches us.
        QWidget* scope = focused;
        while (scope && scope->parentWidget() != this) {
            scope = scope->parentWidget();
        }
        (scope ? scope : this)->setFocus(Qt::OtherFocusReason);
        return true;
    }
    Entry* top = nullptr;
    for (auto& entry : _entries) {
        if (entry->slot->covers()) {
            top = entry.get();
        }
    }
    if (top && top->slot->screen()->closesOnEscape()) {
        top->slot->screen()->pop();
        return true;
    }
    return false;
}

ScreenStack::Entry* ScreenStack::findEntry(const Screen& screen) const {
    if (_home->slot->screen().get() == &screen) {
        return _home.get();
    }
    // The newest entry of the screen: an exiting entry of an equal screen may still be there.
    for (auto it = _entries.rbegin(); it != _entries.rend(); ++it) {
        if ((*it)->slot->screen().get() == &screen) {
            return it->get();
        }
    }
    return nullptr;
}

ScreenStack::Entry* ScreenStack::topEntry() const {
    for (auto it = _entries.rbegin(); it != _entries.rend(); ++it) {
        if ((*it)->slot->covers()) {
            return it->get();
        }
    }
    return _home.get();
}

std::vector<const ScreenSlot*> ScreenStack::slots() const {
    std::vector<const ScreenSlot*> result{_home->slot.get()};
    for (const auto& entry : _entries) {
        result.push_back(entry->slot.get());
    }
    return result;
}

const ScreenSlot* ScreenStack::slotOf(const Screen& screen) const {
    Entry* entry = findEntry(screen);
    return entry ? entry->slot.get() : nullptr;
}

QWidget* ScreenStack::entryWidget(const Screen& screen) const {
    Entry* entry = findEntry(screen);
    return entry ? entry->view.data() : nullptr;
}

QWidget* ScreenStack::presenterOf(const Screen& screen) const {
    Entry* entry = findEntry(screen);
    return entry ? entry->presenter.data() : nullptr;
}

const ScreenSlot& ScreenStack::topSlot() const {
    return *topEntry()->slot;
}

const ScreenBackHandler* ScreenStack::backHandlerOf(const Screen& screen) const {
    Entry* entry = findEntry(screen);
    return entry ? entry->backHandler : nullptr;
}

} // namespace vexo
