/*
 * Keeps a stack of hide requests and shows or hides thumbnails to match its top entry. A change to
 * the stack goes through notifyIfChanged, which compares the top id before and after and tells the
 * listeners if it differs. HiddenMediaWatch turns that signal into a callback for a set of ids,
 * and HiddenMedia uses a watch to switch a child widget.
 */
#include "vexo/src/media/hidden_media_controller.h"

#include <QVBoxLayout>

#include <algorithm>

namespace vexo {

HiddenMediaController& HiddenMediaController::instance() {
    // Created on first use and never deleted, so watches destroyed during shutdown can still reach
    // it.
    static HiddenMediaController* controller = new HiddenMediaController();
    return *controller;
}

std::shared_ptr<HideSlot> HiddenMediaController::acquire(HiddenMediaId id) {
    const HiddenMediaId before = hidden();
    auto slot = std::make_shared<HideSlot>();
    slot->id = std::move(id);
    // A slot without an id counts too: on top of one holding A it hides nothing, and releasing it
    // hides A again.
    _slots.push_back(slot);
    notifyIfChanged(before);
    return slot;
}

void HiddenMediaController::update(const std::shared_ptr<HideSlot>& slot, HiddenMediaId id) {
    if (!slot || std::find(_slots.begin(), _slots.end(), slot) == _slots.end()) {
        return;
    }
    const HiddenMediaId before = hidden();
    // The slot keeps its place, so changing one below the top notifies nobody.
    slot->id = std::move(id);
    notifyIfChanged(before);
}

void HiddenMediaController::release(const std::shared_ptr<HideSlot>& slot) {
    const auto found = std::find(_slots.begin(), _slots.end(), slot);
    if (!slot || found == _slots.end()) {
        return;
    }
    const HiddenMediaId before = hidden();
    _slots.erase(found);
    notifyIfChanged(before);
}

HiddenMediaId HiddenMediaController::hidden() const {
    return _slots.empty() ? std::nullopt : _slots.back()->id;
}

bool HiddenMediaController::isHidden(const HiddenMediaId& id) const {
    // Two empty optionals compare equal, so without the first test an absent id would match a slot
    // without one.
    return id.has_value() && !_slots.empty() && _slots.back()->id == id;
}

void HiddenMediaController::notifyIfChanged(const HiddenMediaId& before) {
    if (hidden() != before) {
        notifyListeners();
    }
}

HiddenMediaWatch::HiddenMediaWatch(std::function<void()> changed) : _changed(std::move(changed)) {
    // The callback captures `this`, so the destructor must unsubscribe. It runs on each change of
    // the hidden id, even one that leaves this element as it was.
    _unsubscribe = subscribe(HiddenMediaController::instance(), [this] { _changed(); });
}

HiddenMediaWatch::~HiddenMediaWatch() {
    _unsubscribe();
}

void HiddenMediaWatch::setIds(std::vector<HiddenMediaId> ids) {
    const bool before = hidden();
    _ids = std::move(ids);
    if (hidden() != before) {
        _changed();
    }
}

bool HiddenMediaWatch::hidden() const {
    const HiddenMediaController& controller = HiddenMediaController::instance();
    return std::any_of(_ids.begin(), _ids.end(),
                       [&](const HiddenMediaId& id) { return controller.isHidden(id); });
}

// `child` must not be null. `_watch` is declared last, so the fields apply() reads are set before
// it can call back.
HiddenMedia::HiddenMedia(std::vector<HiddenMediaId> ids, QWidget* child, QWidget* parent)
    : QWidget(parent)
    , _child(child)
    , _passesPointers(child->testAttribute(Qt::WA_TransparentForMouseEvents))
    , _watch([this] { apply(); }) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    QSizePolicy policy = child->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    child->setSizePolicy(policy);
    _watch.setIds(std::move(ids));
    // setIds calls back only when the ids turn out hidden, so the visible case needs this call.
    apply();
}

void HiddenMedia::setIds(std::vector<HiddenMediaId> ids) {
    _watch.setIds(std::move(ids));
}

void HiddenMedia::apply() {
    const bool hidden = _watch.hidden();
    // Pointers over a hidden thumbnail reach whatever lies below it; a child that lets them
    // through anyway keeps doing so.
    setAttribute(Qt::WA_TransparentForMouseEvents, hidden || _passesPointers);
    _child->setVisible(!hidden);
}

} // namespace vexo
