#pragma once

// The external textures that both sides see: the host's plug-ins (video player, camera) register
// frame sources and say when a frame is new; App's views take the frames when they paint. The
// host owns the one registry and hands it to App in VexoHostContext and to its plug-ins through
// their registrar.

#include <QImage>
#include <QObject>
#include <QSize>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace vexo {

// Where one texture's frames come from. Frames are `QImage::Format_RGB32` (B, G, R, A in memory
// on little-endian machines), passed by reference, never copied pixel by pixel.
class TextureSource {
public:
    virtual ~TextureSource() = default;
    // GUI thread, from a view that paints. The newest frame not handed out yet, or a null image:
    // each frame is handed out at most once, and a view keeps painting the last one it got.
    virtual QImage copyFrame() = 0;
    // GUI thread, from a view that paints: the size its frames are drawn at, in device pixels. A
    // source may make its frames no larger than that.
    virtual void setShownSize(QSize devicePixels) { (void)devicePixels; }
};

class TextureRegistry : public QObject {
    Q_OBJECT

public:
    explicit TextureRegistry(QObject* parent = nullptr);
    ~TextureRegistry() override;

    // GUI thread. Ids count up from 1 and are never reused within a run.
    std::int64_t registerTexture(std::shared_ptr<TextureSource> source);
    // GUI thread. Forgets the texture; an unknown id is ignored.
    void unregisterTexture(std::int64_t id);
    // Any thread. `frameAvailable(id)` follows on the GUI thread, queued, while the id is
    // registered then.
    void markFrameAvailable(std::int64_t id);

    // GUI thread.
    bool contains(std::int64_t id) const;
    // The source's next frame; a null image when there is none or the id is unknown.
    QImage copyFrame(std::int64_t id);
    // Tells the source the size its frames are drawn at (device pixels); an unknown id is ignored.
    void setShownSize(std::int64_t id, QSize devicePixels);

Q_SIGNALS:
    void frameAvailable(qint64 id);
    void textureUnregistered(qint64 id);

private:
    std::map<std::int64_t, std::shared_ptr<TextureSource>> _sources;
    std::int64_t _nextId = 1;
};

// The one-frame mailbox most sources are: it keeps only the newest frame pushed, frees the one
// it replaces unseen, and hands a frame out once. It registers itself and holds the registry
// weakly, so frames pushed after the registry is gone are kept and signal nothing.
class FrameMailbox final : public TextureSource, public std::enable_shared_from_this<FrameMailbox> {
public:
    // GUI thread: registers the mailbox and returns its id (-1 when the registry is gone).
    static std::shared_ptr<FrameMailbox> create(const std::weak_ptr<TextureRegistry>& registry);

    std::int64_t textureId() const { return _textureId; }

    // Any thread. Stores the frame, then tells the registry, so the copy it triggers finds this
    // frame or a newer one.
    void push(QImage frame);
    QImage copyFrame() override;
    void setShownSize(QSize devicePixels) override;
    // Any thread. The size last set; empty until a view paints.
    QSize shownSize() const;
    // Runs on the GUI thread, inside the view's paint, each time the shown size changes: a
    // source that is idle (a paused player) learns of it without polling. It should only post.
    void setShownSizeListener(std::function<void()> listener);
    // GUI thread. Unregisters the texture, then drops the frame it holds and the listener.
    void dispose();

private:
    explicit FrameMailbox(std::weak_ptr<TextureRegistry> registry)
        : _registry(std::move(registry)) {}

    std::weak_ptr<TextureRegistry> _registry;
    std::int64_t _textureId = -1;
    mutable std::mutex _lock;
    QImage _latest;
    QSize _shownSize;
    std::function<void()> _shownSizeListener;
};

// The registry App paints from: the host's, set by App's entry point. Null before that and once
// the registry is gone. GUI thread only.
TextureRegistry* defaultTextureRegistry();
void setDefaultTextureRegistry(TextureRegistry* registry);

} // namespace vexo
