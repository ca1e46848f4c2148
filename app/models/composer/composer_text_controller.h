#pragma once

#include "app/core/records/url_match.h"
#include "app/models/message.h"
#include "app/models/rich.h"
#include "app/models/text_entities.h"
#include "vexo/src/core/emitter.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tovik {

// Where the caret and the selection are, in UTF-16 offsets; -1 for "no selection".
struct ComposerSelection {
    qsizetype base = -1;
    qsizetype extent = -1;

    static ComposerSelection collapsed(qsizetype offset) { return {offset, offset}; }
    bool isValid() const { return base >= 0 && extent >= 0; }
    bool isCollapsed() const { return base == extent; }
    qsizetype start() const { return std::min(base, extent); }
    qsizetype end() const { return std::max(base, extent); }
    friend bool operator==(const ComposerSelection&, const ComposerSelection&) = default;
};

// What a text field shows: the text, the selection and the input method's composing range.
struct ComposerValue {
    QString text;
    ComposerSelection selection = ComposerSelection::collapsed(0);
    std::optional<TextRange> composing;
    friend bool operator==(const ComposerValue&, const ComposerValue&) = default;
};

struct ComposerDecoration {
    qsizetype start = 0;
    qsizetype end = 0;
    TextSpanDecorationType type = TextSpanDecorationType::bold;
    friend bool operator==(const ComposerDecoration&, const ComposerDecoration&) = default;
};

// A link of the composer's text. `id` tells links apart, so that the links one change created
// are found again even after they were moved or sorted.
struct ComposerLink {
    qsizetype start = 0;
    qsizetype end = 0;
    QString url;
    std::uint64_t id = 0;
};

struct ComposerMention {
    qsizetype start = 0;
    qsizetype end = 0;
    std::int64_t uid = 0;
    friend bool operator==(const ComposerMention&, const ComposerMention&) = default;
};

enum class EditingMediaKind { image, video, voice, file };

// The media of a message being edited, as the edit strip shows it.
struct EditingMedia {
    QString label;
    std::optional<QByteArray> thumbnail;
    EditingMediaKind kind = EditingMediaKind::file;
    friend bool operator==(const EditingMedia&, const EditingMedia&) = default;
};

// A value that notifies on every assignment: for records without value equality.
template <typename T> class ComposerSlot : public vexo::Emitter {
public:
    const T& value() const { return _value; }
    void setValue(T value) {
        _value = std::move(value);
        notifyListeners();
    }

private:
    T _value{};
};

// One text change in the old text's offsets: `removed` code units at `start` replaced by
// `inserted` ones.
struct ComposerEdit {
    qsizetype start = 0;
    qsizetype removed = 0;
    qsizetype inserted = 0;

    // The change that turns `oldText` into `next`. The caret decides where a typed character
    // went where the texts alone are ambiguous; a surrogate pair is never split.
    static ComposerEdit between(const QString& oldText, const ComposerValue& next);
    // The range [a, b) carried across this change; nothing when it is dropped. `dropTouched`
    // drops a range the change touches inside (mentions) instead of stretching it.
    std::optional<TextRange> rebased(qsizetype a, qsizetype b, bool dropTouched) const;
    friend bool operator==(const ComposerEdit&, const ComposerEdit&) = default;
};

// The text model behind every message input: the text, the selection and the composing range,
// with the message's formatting (decorations, links, mentions) carried across every change,
// formats pending for the next typed text, typed and pasted web addresses turned into links,
// and a cap of 2,000 user-perceived characters that never cuts an input method's composition.
// Every change of the text goes through `setValue` (or the insertions built on it).
class ComposerTextController : public vexo::Emitter {
public:
    using Matcher = std::function<QList<UrlMatch>(const QString&)>;

    static constexpr int kMaxGraphemes = 2000;

    // `matcher` finds web addresses; the host's link finder (`XUrl::match`) by default.
    explicit ComposerTextController(Matcher matcher = {});
    ~ComposerTextController() override;

    const ComposerValue& value() const { return _value; }
    const QString& text() const { return _value.text; }
    const ComposerSelection& selection() const { return _value.selection; }

    // Text changes.
    void setValue(ComposerValue value);
    void insertText(const QString& text);
    void paste(const Rich& rich);
    void load(const Rich& rich);
    void clear();
    void clearReply();
    void clearEditing();

    // Span operations.
    void addMentionSpan(qsizetype start, qsizetype end, std::int64_t uid);
    void toggleFormat(TextSpanDecorationType type);
    void setLink(TextRange range, const QString& url);
    void removeLinks();
    void clearFormats();
    bool undoConversion();

    // Queries.
    TextSpanEntities entities() const;
    bool isFormatted(TextSpanDecorationType type) const;
    bool selectsMonospace() const;
    std::optional<ComposerLink> selectedLink() const;
    std::optional<Rich> selectedRich() const;
    // The field's styled text: links and mentions in `linkColor`, monospace on `monoFill`, the
    // composing range underlined when `withComposing`.
    EditableSpan buildTextSpan(const SpanStyle& style, bool withComposing, const QColor& linkColor,
                               const QColor& monoFill) const;

    const std::vector<ComposerDecoration>& decorations() const { return _decorations; }
    const std::vector<ComposerLink>& links() const { return _links; }
    const std::vector<ComposerMention>& mentions() const { return _mentions; }
    const std::vector<TextRange>& suppressedLinks() const { return _suppressedLinks; }
    const std::vector<TextSpanDecorationType>& formats() const { return _formats; }
    const std::vector<ComposerLink>& lastConversion() const { return _lastConversion; }

    ComposerSlot<std::optional<MessageReply>> reply;
    vexo::ValueEmitter<std::optional<QString>> editing;
    vexo::ValueEmitter<std::optional<EditingMedia>> editingMedia;

    // User-perceived characters (extended grapheme clusters) of `text`.
    static int graphemeCount(const QString& text);

private:
    void apply(ComposerValue next, const TextSpanEntities* pasted);
    ComposerEdit limited(ComposerValue& next, ComposerEdit edit) const;
    void rebaseSpans(const ComposerEdit& edit);
    void rebaseSuppressed(const ComposerEdit& edit);
    void format(TextSpanDecorationType type, TextRange range);
    void adopt(const TextSpanEntities& entities, TextRange range);
    void merge();
    std::vector<ComposerLink> convert(TextRange inserted, bool pasted);
    void changed();
    void reset();
    ComposerValue replacingSelection(const QString& text) const;
    std::optional<TextRange> nonEmptySelection() const;

    Matcher _matcher;
    ComposerValue _value;
    std::vector<ComposerDecoration> _decorations;
    std::vector<ComposerLink> _links;
    std::vector<ComposerMention> _mentions;
    std::vector<TextRange> _suppressedLinks;
    std::vector<TextSpanDecorationType> _formats;
    std::vector<ComposerLink> _lastConversion;
    std::uint64_t _nextLinkId = 1;
};

} // namespace tovik
