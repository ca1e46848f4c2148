#pragma once

#include "vexo/src/async/promise.h"
#include "vexo/src/core/emitter.h"
#include "vexo/src/core/timers.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tovik {

// The glyphs the user sent lately, most recent first, kept in "emoji_recents.json" (a compact
// JSON array of at most 20 strings) in the application's data folder. Notifies after a load that
// read the file and after every recording.
//
// Saves replace the file atomically, so a crash in the middle of one leaves the previous list.
// Recordings in one turn of the event loop are saved once, with the list as it stands then.
class EmojiRecents final : public vexo::Emitter {
public:
    static constexpr int kMaxRecents = 20;
    static constexpr QStringView kFileName = u"emoji_recents.json";

    // Where the file lives; none when the platform offers no data folder (nothing is read or
    // written then).
    using FolderLookup = std::function<std::optional<QString>()>;

    // Keeps the file in the application's data root.
    EmojiRecents();
    explicit EmojiRecents(FolderLookup folder);
    // Writes a save that is still pending.
    ~EmojiRecents() override;

    const QStringList& glyphs() const { return _glyphs; }

    // Reads the file on the first call; every call returns that same operation. A file that is
    // missing, not JSON or not an array leaves the list as it is.
    vexo::Promise<void> load();

    // Moves each glyph, in order, to the front; the list keeps its first 20.
    void recordAll(const QStringList& glyphs);

private:
    std::optional<QString> filePath() const;
    void readFile();
    void scheduleSave();
    void save();

    FolderLookup _folder;
    QStringList _glyphs;
    std::optional<vexo::Promise<void>> _load;
    vexo::TimerPtr _pendingSave;
};

} // namespace tovik
