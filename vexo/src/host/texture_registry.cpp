/*
 * Hands image frames from producer threads to painting views. A producer pushes into a
 * FrameMailbox, which swaps the frame in under its lock and has the registry queue frameAvailable;
 * a view then takes the frame through TextureRegistry::copyFrame, which empties the mailbox. The
 * registry's map has no lock and belongs to the GUI thread, so markFrameAvailable touches it only
 * inside the queued call.
 */
#include "vexo/src/host/texture_registry.h"

namespace vexo {
namespace {

TextureRegistry*& defaultTextureRegistrySlot() {
    static TextureRegistry* registry = nullptr;
    return registry;
}

} // namespace

TextureRegistry::TextureRegistry(QObject* parent) : QObject(parent) {}

TextureRegistry::~TextureRegistry() {
    // Another registry may have become the default since; that one must stay.
    if (defaultTextureRegistrySlot() == this) {
        defaultTextureRegistrySlot() = nullptr;
    }
}

std::int64_t TextureRegistry::registerTexture(std::shared_ptr<TextureSource> source) {
    const std::int64_t id = _nextId++;
    _sources.emplace(id, std::move(source));
    return id;
}

void TextureRegistry::unregisterTexture(std::int64_t id) {
    // Erased before the signal, so a listener that asks contains() gets false.
    if (_sources.erase(id) > 0) {
        Q_EMIT textureUnregistered(id);
    }
}

void TextureRegistry::markFrameAvailable(std::int64_t id) {
    // Views paint on the GUI thread: the signal always goes through its queue, also from there,
    // so a frame pushed inside a paint never repaints re-entrantly.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            // Checked on delivery, since the texture may be unregistered while the call waits in
            // the queue.
            if (contains(id)) {
                Q_EMIT frameAvailable(id);
            }
        },
        Qt::QueuedConnection);
}

bool TextureRegistry::contains(std::int64_t id) const {
    return _sources.count(id) > 0;
}

QImage TextureRegistry::copyFrame(std::int64_t id) {
    const auto found = _sources.find(id);
    return found == _sources.end() ? QImage() : found->second->copyFrame();
}

void TextureRegistry::setShownSize(std::int64_t id, QSize devicePixels) {
    if (const auto found = _sources.find(id); found != _sources.end()) {
        found->second->setShownSize(devicePixels);
    }
}

std::shared_ptr<FrameMailbox> FrameMailbox::create(const std::weak_ptr<TextureRegistry>& registry) {
    // Registering needs a shared_ptr to the mailbox, so it cannot happen in the constructor.
    std::shared_ptr<FrameMailbox> mailbox(new FrameMailbox(registry));
    if (auto owner = registry.lock()) {
        mailbox->_textureId = owner->registerTexture(mailbox);
    }
    return mailbox;
}

void FrameMailbox::push(QImage frame) {
    QImage replaced;
    {
        std::lock_guard hold(_lock);
        replaced = std::exchange(_latest, std::move(frame));
    }
    // `replaced` is freed here, outside the lock.
    if (auto registry = _registry.lock()) {
        registry->markFrameAvailable(_textureId);
    }
}

QImage FrameMailbox::copyFrame() {
    std::lock_guard hold(_lock);
    return std::exchange(_latest, QImage());
}

void FrameMailbox::setShownSize(QSize devicePixels) {
    std::function<void()> listener;
    {
        std::lock_guard hold(_lock);
        // An unchanged size stops here: 640x360 set twice in a row calls the listener once.
        if (std::exchange(_shownSize, devicePixels) == devicePixels) {
            return;
        }
        listener = _shownSizeListener;
    }
    // Called with the lock released: a listener that reads shownSize() would otherwise deadlock on
    // the same mutex.
    if (listener) {
        listener();
    }
}

void FrameMailbox::setShownSizeListener(std::function<void()> listener) {
    std::lock_guard hold(_lock);
    _shownSizeListener = std::move(listener);
}

QSize FrameMailbox::shownSize() const {
    std::lock_guard hold(_lock);
    return _shownSize;
}

void FrameMailbox::dispose() {
    if (auto registry = _registry.lock()) {
        registry->unregisterTexture(_textureId);
    }
    // Declared before the lock guard so they are destroyed after it: the old frame and listener
    // are freed with the mutex unlocked.
    QImage dropped;
    std::function<void()> listener;
    std::lock_guard hold(_lock);
    dropped = std::exchange(_latest, QImage());
    listener = std::exchange(_shownSizeListener, nullptr);
}

TextureRegistry* defaultTextureRegistry() {
    return defaultTextureRegistrySlot();
}

void setDefaultTextureRegistry(TextureRegistry* registry) {
    defaultTextureRegistrySlot() = registry;
}

} // namespace vexo
