/*
 * Holds the recent glyphs in memory and mirrors them to a file whose folder is looked up anew for
 * each read and write. `load` reads synchronously, once. `recordAll` changes the list, tells the
 * listeners and leaves the writing to a zero-delay timer, which the destructor replaces with a
 * direct save if it has not fired yet.
 */
#include "app/models/emoji/emoji_recents.h"

#include "app/core/platform/data_roots.h"
#include "vexo/src/core/log.h"
#include "vexo/src/core/time_context.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace tovik {

namespace {

const vexo::Logger& emojiRecentsLog() {
    static const auto logger = vexo::Log::tag(QStringLiteral("emoji"));
    return logger;
}

} // namespace

EmojiRecents::EmojiRecents()
    : EmojiRecents([]() -> std::optional<QString> { return appDataRoot(); }) {}

EmojiRecents::EmojiRecents(FolderLookup folder) : _folder(std::move(folder)) {}

EmojiRecents::~EmojiRecents() {
    if (_pendingSave) {
        _pendingSave.reset();
        save();
    }
    dispose();
}

vexo::Promise<void> EmojiRecents::load() {
    if (!_load) {
        // Set before reading, because `readFile` notifies: a listener that calls `load` again gets
        // this promise instead of starting a second read. It completes even when nothing could be
        // read.
        _load.emplace();
        readFile();
        _load->complete();
    }
    return *_load;
}

void EmojiRecents::recordAll(const QStringList& glyphs) {
    if (glyphs.isEmpty()) {
        return;
    }
    // The last glyph given ends up first: recording b, c onto a, b gives c, b, a.
    for (const QString& glyph : glyphs) {
        _glyphs.removeOne(glyph);
        _glyphs.prepend(glyph);
    }
    if (_glyphs.size() > kMaxRecents) {
        _glyphs.resize(kMaxRecents);
    }
    notifyListeners();
    scheduleSave();
}

std::optional<QString> EmojiRecents::filePath() const {
    const std::optional<QString> folder = _folder ? _folder() : std::nullopt;
    // An empty folder would otherwise put the file at the root of the file system.
    if (!folder || folder->isEmpty()) {
        return std::nullopt;
    }
    return *folder + QLatin1Char('/') + kFileName.toString();
}

void EmojiRecents::readFile() {
    const std::optional<QString> path = filePath();
    if (!path || !QFile::exists(*path)) {
        return;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        emojiRecentsLog().w("the recent emoji file cannot be read");
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return;
    }
    QStringList glyphs;
    for (const QJsonValue& value : document.array()) {
        // Entries that are not strings are skipped and do not count towards the limit.
        if (value.isString()) {
            glyphs.append(value.toString());
            if (glyphs.size() == kMaxRecents) {
                break;
            }
        }
    }
    _glyphs = glyphs;
    notifyListeners();
}

void EmojiRecents::scheduleSave() {
    if (_pendingSave) {
        return; // the pending save writes the list as it stands when it runs
    }
    _pendingSave = vexo::timers().oneShot(vexo::Duration::zero(), [this] {
        // Cleared first, so that later recordings can schedule a save again.
        _pendingSave.reset();
        save();
    });
}

void EmojiRecents::save() {
    const std::optional<QString> path = filePath();
    if (!path) {
        return;
    }
    const QByteArray bytes =
        QJsonDocument(QJsonArray::fromStringList(_glyphs)).toJson(QJsonDocument::Compact);
    // `QSaveFile` replaces the target only in `commit`, so a failed open or a short write leaves
    // the old file. The list stays in memory, and the next recording tries again.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        emojiRecentsLog().w("the recent emoji file cannot be written");
    }
}

} // namespace tovik
