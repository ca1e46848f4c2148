/*
 * Keeps the state of a compose page: which entry is in view, when its video player starts or is
 * released, and the submit that turns the entries into results. submit() awaits resultOf() for one
 * entry after another, hands the list to the callback and stores its answer in _sendResult, which
 * the id lookups then read. File reads and PNG encoding go through onWorker(). The page can be
 * disposed while a coroutine is suspended, so the model's coroutines check a weak handle before
 * touching members again.
 */
#include "vexo/src/media/compose/compose_page_model.h"

#include "vexo/src/core/chrono.h"
#include "vexo/src/core/detach.h"
#include "vexo/src/crypto/worker.h"
#include "vexo/src/media/compose/compose_output.h"
#include "vexo/src/media/media_host.h"

#include <QFile>

#include <stdexcept>

namespace vexo {
namespace {

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the picked file");
    }
    return file.readAll();
}

// Settles the promise on each path: the catch passes a failed read, decode or encode on to whoever
// awaits the bytes. Media that is not an ImageMedia is delivered as its file's own bytes, without
// the size limit or PNG encoding. The parameters are taken by value because the task is detached
// and runs on after its caller has returned.
QCoro::Task<void> prepareAvatar(Promise<QByteArray> bytes, XMediaPtr media,
                                QCoro::Task<std::optional<QImage>> capture,
                                std::optional<int> maxExtent) {
    try {
        if (!dynamic_cast<const ImageMedia*>(media.get())) {
            auto reading = onWorker([path = media->file()] { return readWholeFile(path); });
            bytes.complete(co_await std::move(reading));
            co_return;
        }
        const std::optional<QImage> image = co_await std::move(capture);
        if (!image) {
            throw std::runtime_error("The image cannot be decoded");
        }
        auto encoding =
            onWorker([image = *image, maxExtent] { return avatarPng(image, maxExtent); });
        bytes.complete(co_await std::move(encoding));
    } catch (...) {
        bytes.fail(std::current_exception());
    }
}

} // namespace

QCoro::Task<QByteArray> ComposeResult::resolveImageBytes() const {
    if (avatarBytes) {
        co_return co_await avatarBytes->result();
    }
    if (image) {
        // The worker gets its own QImage, which shares the pixels, so the encoding does not reach
        // back into this result.
        auto encoding = onWorker([picture = *image] { return pngBytes(picture); });
        co_return co_await std::move(encoding);
    }
    auto reading = onWorker([path = media->file()] { return readWholeFile(path); });
    co_return co_await std::move(reading);
}

ComposePageModel::ComposePageModel(std::vector<XMediaPtr> media, Submit onSubmit, Options options)
    : _options(std::move(options)), _onSubmit(std::move(onSubmit)) {
    for (auto& item : media) {
        _entries.push_back(std::make_shared<ComposeEntry>(std::move(item), _options.entries));
    }
}

ComposePageModel::ComposePageModel(std::vector<std::shared_ptr<ComposeEntry>> borrowed,
                                   Submit onSubmit, Options options)
    : _options(std::move(options)), _onSubmit(std::move(onSubmit)), _entries(std::move(borrowed)) {}

ComposePageModel::~ComposePageModel() {
    dispose();
}

void ComposePageModel::start() {
    if (!_entries.empty() && focusedEntry().video()) {
        detach(focusedEntry().video()->ensureInitialized());
    }
}

void ComposePageModel::showPage(int index) {
    // With no entries any index fails here, so focusedEntry(), which indexes unchecked, is not
    // reached.
    if (index < 0 || std::size_t(index) >= _entries.size() || index == _currentIndex.value()) {
        return;
    }
    // Has to be taken before setValue(), since focusedEntry() follows the current index.
    ComposeEntry& left = focusedEntry();
    if (left.video()) {
        detach(left.video()->release());
    }
    _currentIndex.setValue(index);
    ComposeEntry& shown = focusedEntry();
    if (shown.video()) {
        detach(shown.video()->ensureInitialized());
    }
    shown.setFitRect(left.fitRect().value());
}

void ComposePageModel::publishFitRect(QRectF rect) {
    if (!_entries.empty() && !disposed()) {
        focusedEntry().setFitRect(rect);
    }
}

QCoro::Task<std::optional<ComposeResult>>
ComposePageModel::resultOf(std::shared_ptr<ComposeEntry> held) {
    // `held` keeps the entry alive across the render below, but nothing keeps the model alive,
    // hence the weak handle. It is tested before disposed(), which is itself a call on the model.
    const Weak<ComposePageModel> self(this);
    ComposeEntry& entry = *held;
    ComposeResult result;
    result.media = entry.mediaPtr();
    result.image = co_await entry.composedImage();
    if (!self.get() || disposed()) {
        co_return std::nullopt;
    }
    // Trimming is just for the test: a caption of spaces is dropped, while " hi " is passed on
    // with its spaces.
    if (showsCaption() && entry.caption() && !entry.caption()->text().trimmed().isEmpty()) {
        result.caption = entry.caption();
    }
    if (entry.video() && !entry.video()->videoEdit().isEmpty()) {
        result.videoEdit = entry.video()->videoEdit();
    }
    if (_options.purpose == ComposePurpose::avatar) {
        Promise<QByteArray> bytes;
        // Runs beside the submit instead of holding it up. The promise is copied into both the
        // task and the result, so a failure surfaces when the bytes are awaited, not here.
        detach(
            prepareAvatar(bytes, entry.mediaPtr(), entry.captureImage(), _options.maxImageExtent));
        result.avatarBytes = bytes;
    }
    co_return result;
}

QCoro::Task<std::optional<std::vector<ComposeResult>>> ComposePageModel::submit() {
    if (_submitting) {
        co_return std::nullopt;
    }
    _submitting = true;
    _submitRunning = true;
    _guardElapsed = false;
    _submitted = true;
    // _submitting clears when both the timer and the submit are done, whichever comes last. A
    // submit that ends after 400 ms leaves it set until the timer fires at 1500 ms; one that takes
    // 4000 ms finds _guardElapsed set and clears it in endSubmitGuard(). The lambda holds a bare
    // `this`, so dispose() has to reset the timer.
    _submitGuard = Chrono::start(kSubmitGuard, [this] {
        _guardElapsed = true;
        if (!_submitRunning) {
            _submitting = false;
        }
    });
    const Weak<ComposePageModel> self(this);
    std::optional<std::vector<ComposeResult>> results;
    try {
        std::vector<ComposeResult> collected;
        for (std::size_t i = 0; i < _entries.size(); ++i) {
            auto collecting = resultOf(_entries[i]);
            std::optional<ComposeResult> result = co_await std::move(collecting);
            if (!self.get() || disposed() || !result) {
                co_return std::nullopt;
            }
            collected.push_back(std::move(*result));
        }
        // The callback receives a copy, as `collected` is still needed for the answer to the
        // caller. If it answers none, the results are returned all the same and _sendResult stays
        // empty.
        auto answered = co_await _onSubmit(collected);
        if (!self.get() || disposed()) {
            co_return std::nullopt;
        }
        _sendResult = std::move(answered);
        results = std::move(collected);
    } catch (...) {
        // The page stays open; a later tap may try again once the guard has passed.
    }
    // Also reached after an exception, by which time the model may be gone.
    if (self.get()) {
        endSubmitGuard();
        notifyListeners();
    }
    co_return results;
}

void ComposePageModel::endSubmitGuard() {
    _submitRunning = false;
    if (_guardElapsed) {
        _submitting = false;
    }
}

std::optional<QString> ComposePageModel::currentHideId() const {
    if (const std::optional<QString> sent = sentIdInView()) {
        return sent;
    }
    return _entries.empty() ? std::nullopt : focusedEntry().sourceId();
}

std::optional<QString> ComposePageModel::sentIdInView() const {
    const auto index = std::size_t(_currentIndex.value());
    // With two entries and one id in the answer, page 0 gives that id and page 1 gives none, so
    // currentHideId() falls back to the entry's source id.
    if (!_sendResult || index >= _sendResult->ids.size()) {
        return std::nullopt;
    }
    return _sendResult->ids[index];
}

void ComposePageModel::dispose() {
    // The destructor calls this again after an explicit dispose, so a second run must do nothing.
    if (disposed()) {
        return;
    }
    _submitGuard.reset();
    // The players go with the page. The entries go with the last screen that holds them: the
    // picker keeps those it lent for the next opening, and a tool still leaving keeps its own.
    for (auto& entry : _entries) {
        if (entry->video() && !entry->disposed()) {
            detach(entry->video()->release());
        }
    }
    Emitter::dispose();
}

} // namespace vexo
