#pragma once

// Outgoing media preparation: what the queue needs of a photo or video the user is about to send
// (the file to upload, its name, the preview that travels inside the message, the source of the
// larger thumbnail uploaded beside it). Work starts when the object is made and runs while the
// message waits in the queue; decoding, scaling and encoding happen off the UI thread.

#include "app/core/dialogs/outgoing_records.h"
#include "vexo/src/async/promise.h"
#include "vexo/src/media/video_edit_values.h"
#include "vexo/src/media/x_media.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vexo {
class XVideoExportSession;
}

namespace tovik {

// A photo or video prepared for sending. Copies share one preparation; every member may be called
// from the UI thread at any time and answers the same result to every caller.
class OutgoingMedia {
public:
    virtual ~OutgoingMedia() = default;

    // The name the file is sent under; read it once `preview` has answered.
    virtual QString fileName() const = 0;
    virtual QCoro::Task<OutgoingMediaPreview> preview() const = 0;
    // PNG bytes the uploaded thumbnail is made from (a photo's larger thumbnail, a video's
    // poster), or none when the media needs none.
    virtual QCoro::Task<std::optional<QByteArray>> thumbSource() const = 0;
    // The file to upload; files made for it are written into `directory` and belong to the
    // upload that follows.
    virtual QCoro::Task<QString> resolveFile(QString directory) const = 0;
    // Whether the file `resolveFile` answers is the program's own copy, which the upload may move
    // into the file cache.
    virtual bool uploadIsTemporaryCopy() const = 0;
    // The send ended: work `resolveFile` still does for it (a video's export) stops, and that
    // resolve fails. A later `resolveFile` starts afresh.
    virtual void cancel() const {}
    virtual std::optional<QByteArray> bookmark() const { return std::nullopt; }
    // What the queue keeps to make the media again after a restart; none when it cannot be
    // (a picture rendered in memory).
    virtual std::optional<PendingSource> source() const { return std::nullopt; }
};

// A photo from disk. Stills are re-encoded as WebP (quality 85, turned upright by their EXIF
// orientation); animations (GIF, animated PNG and WebP) are sent unchanged.
class OutgoingImageFromFile final : public OutgoingMedia {
public:
    // A temporary copy of the program's own stays until the queue lets it go
    // (`discardSourceOnceRead`).
    OutgoingImageFromFile(QString file, QString name = {}, bool sourceIsTemporaryCopy = false);

    QString fileName() const override;
    QCoro::Task<OutgoingMediaPreview> preview() const override;
    QCoro::Task<std::optional<QByteArray>> thumbSource() const override;
    QCoro::Task<QString> resolveFile(QString directory) const override;
    bool uploadIsTemporaryCopy() const override;
    std::optional<PendingSource> source() const override;

    struct State;

private:
    std::shared_ptr<State> _state;
};

// A photo rendered by the compose page (cropped, drawn on): sent as the WebP of that picture,
// named "compose_<width>x<height>.webp".
class OutgoingImageFromComposite final : public OutgoingMedia {
public:
    explicit OutgoingImageFromComposite(QImage image);

    QString fileName() const override;
    QCoro::Task<OutgoingMediaPreview> preview() const override;
    QCoro::Task<std::optional<QByteArray>> thumbSource() const override;
    QCoro::Task<QString> resolveFile(QString directory) const override;
    bool uploadIsTemporaryCopy() const override { return true; }

    struct State;

private:
    std::shared_ptr<State> _state;
};

// A video from disk: its size, length and poster come from the video probe. With edits (a trim,
// muting, a crop, a drawing) it is exported first, every time a file is asked for, and its
// preview and poster show the edited video. The recording and the drawing it is made from stay
// until the queue lets them go (`discardSourceOnceRead`), so that it can be exported again.
class OutgoingVideoFromFile final : public OutgoingMedia {
public:
    OutgoingVideoFromFile(QString file, QString name = {}, bool isTemporaryCopy = false,
                          std::optional<QByteArray> bookmark = std::nullopt,
                          std::optional<vexo::VideoEditValues> videoEdit = std::nullopt);

    QString fileName() const override;
    QCoro::Task<OutgoingMediaPreview> preview() const override;
    QCoro::Task<std::optional<QByteArray>> thumbSource() const override;
    QCoro::Task<QString> resolveFile(QString directory) const override;
    // An export is the program's own file, deleted once uploaded.
    bool uploadIsTemporaryCopy() const override;
    void cancel() const override;
    std::optional<QByteArray> bookmark() const override { return _bookmark; }
    std::optional<PendingSource> source() const override;

private:
    QString _file;
    QString _name;
    bool _isTemporaryCopy;
    std::optional<QByteArray> _bookmark;
    std::optional<vexo::VideoEditValues> _videoEdit;
    vexo::Promise<OutgoingMediaPreview> _preview;
    vexo::Promise<std::optional<QByteArray>> _poster;
    // The export `resolveFile` waits for, while it runs.
    mutable std::shared_ptr<vexo::XVideoExportSession> _export;
};

// What a picked, pasted or dropped item is sent as: a photo from its file, a video with its
// edits; nothing for anything else.
std::shared_ptr<OutgoingMedia>
outgoingFromXMedia(const vexo::XMedia& media,
                   std::optional<vexo::VideoEditValues> videoEdit = std::nullopt);

// The photo or video of a queued row made again from what the row kept, sent under `name`;
// nothing for other kinds.
std::shared_ptr<OutgoingMedia> outgoingFromSource(const PendingSource& source,
                                                  PendingMessageType type, const QString& name);

// Deletes the program's own files a send is made from (a capture, a drop, a video's drawing)
// once the send needs them no more: its upload has a copy of its own, or it was withdrawn. The
// user's own files stay.
void discardSource(const PendingSource& source);
// The same once the media's own work (its poster, its thumbnail) has read them.
QCoro::Task<void> discardSourceOnceRead(std::shared_ptr<const OutgoingMedia> media);

} // namespace tovik
