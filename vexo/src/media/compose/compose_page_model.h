#pragma once

#include "vexo/src/async/promise.h"
#include "vexo/src/async/weak.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"
#include "vexo/src/media/compose/compose_entry.h"
#include "vexo/src/media/media_flight.h"
#include "vexo/src/media/video_edit_values.h"
#include "vexo/src/media/x_media.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace vexo {

class MediaCaption;

// What the compose page is for: media sent as messages with captions, or one picture that
// becomes an avatar (no caption, a confirm button, prepared PNG bytes).
enum class ComposePurpose { mediaMessage, avatar };

// What one item became on the compose page.
struct ComposeResult {
    XMediaPtr media;
    // The rendered output of an edited photo; none for an unedited photo and for a video.
    std::optional<QImage> image;
    // The item's caption when it holds more than white space; the entry owns it and it stays
    // valid while the submit callback runs. Always none for an avatar.
    const MediaCaption* caption = nullptr;
    // An avatar's PNG (at most the page's extent on its longer side), prepared beside the submit.
    std::optional<Promise<QByteArray>> avatarBytes;
    // A video's edits; none when it goes as it is.
    std::optional<VideoEditValues> videoEdit;

    // The avatar's bytes, else the output as PNG, else the file as it is. Throws when the
    // picture could not be prepared or the file read.
    QCoro::Task<QByteArray> resolveImageBytes() const;
};

// What the submit callback answers: the id each result became, in result order (possibly fewer;
// none for a result that could not be sent, so that the ids after it keep their places), and
// where each now shows on screen (a message bubble, an avatar: its global rectangle, none while
// it is not laid out), for the closing flight. The page hides that view under its id while the
// picture flies into it.
struct ChatSendResult {
    std::vector<std::optional<QString>> ids;
    std::function<std::optional<QRectF>(const QString& id)> sourceFor;
};

// The thumbnails the page's items stand for (the picker's tiles): the page opens with the
// picture of `opening` flying out of it, and closed without sending it flies the item in view
// back into that item's thumbnail, which `sourceFor` finds by the item's source id (none while
// it is not on screen).
struct ComposeOrigin {
    std::optional<FlightSource> opening;
    std::function<std::optional<FlightSource>(const QString& sourceId)> sourceFor;
};

// The compose page apart from its widgets: the items, which one is in view, the placing of the
// item in view, and the submit that turns every item into a result for the caller.
class ComposePageModel : public Emitter, public HasWeak {
public:
    using Submit =
        std::function<QCoro::Task<std::optional<ChatSendResult>>(std::vector<ComposeResult>)>;

    // Another tap on send is ignored for at least this long, and until the running submit ended.
    static constexpr std::chrono::milliseconds kSubmitGuard{1500};

    struct Options {
        ComposePurpose purpose = ComposePurpose::mediaMessage;
        // The longest side an avatar's PNG may have.
        std::optional<int> maxImageExtent;
        // How the page's own entries are made (their stills, players, renderer, files).
        ComposeEntry::Options entries;
        // Where the items come from on screen; none opens and closes the page without a flight.
        std::shared_ptr<const ComposeOrigin> origin;
    };

    ComposePageModel(std::vector<XMediaPtr> media, Submit onSubmit, Options options);
    // On entries lent by whoever keeps them (the picker, one per asset): their captions and edits
    // outlive the page, which only releases their video players when it goes.
    ComposePageModel(std::vector<std::shared_ptr<ComposeEntry>> borrowed, Submit onSubmit,
                     Options options);
    ~ComposePageModel() override;

    ComposePurpose purpose() const { return _options.purpose; }
    const std::shared_ptr<const ComposeOrigin>& origin() const { return _options.origin; }
    bool showsCaption() const { return _options.purpose == ComposePurpose::mediaMessage; }
    const std::vector<std::shared_ptr<ComposeEntry>>& entries() const { return _entries; }
    ValueEmitter<int>& currentIndex() { return _currentIndex; }
    ComposeEntry& focusedEntry() const { return *_entries[std::size_t(_currentIndex.value())]; }

    // The first item in view: a video starts its preview.
    void start();
    // Another item in view: the video left is released, a video shown starts, and the new item
    // takes the old one's fit rect.
    void showPage(int index);
    // The rect between the bars the item in view is fitted into.
    void publishFitRect(QRectF rect);

    // Turns every item into its result, in order, hands them to the callback and answers them
    // once it has answered; none when the submit was ignored or failed (the page stays open).
    QCoro::Task<std::optional<std::vector<ComposeResult>>> submit();
    bool isSubmitting() const { return _submitting; }
    bool submitted() const { return _submitted; }
    const std::optional<ChatSendResult>& sendResult() const { return _sendResult; }
    // The id under which the item in view now shows: what it became once sent, else its picker
    // asset.
    std::optional<QString> currentHideId() const;
    // What the item in view became, when the submit sent it.
    std::optional<QString> sentIdInView() const;

    void dispose() override;

private:
    // None when the page went while the item's output rendered: the submit ends there.
    QCoro::Task<std::optional<ComposeResult>> resultOf(std::shared_ptr<ComposeEntry> entry);
    void endSubmitGuard();

    Options _options;
    Submit _onSubmit;
    std::vector<std::shared_ptr<ComposeEntry>> _entries;
    ValueEmitter<int> _currentIndex{0};
    bool _submitting = false;
    bool _submitRunning = false;
    bool _guardElapsed = false;
    bool _submitted = false;
    TimerPtr _submitGuard;
    std::optional<ChatSendResult> _sendResult;
};

} // namespace vexo
