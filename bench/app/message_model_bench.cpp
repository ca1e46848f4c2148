// The display model of a chat window: 500 held messages of a group, mapped as the chat stream
// maps them when it rebuilds. Most are texts of one to three lines with entities and stored
// links, mixed Latin, Chinese and emoji; some are bot texts with markup, photos with captions,
// files, and replies to earlier messages.

#include "app/core/design/design_colors.h"
#include "app/l10n/app_localizations.h"
#include "app/models/message_mapper.h"

#include <benchmark/benchmark.h>
#include <map>
#include <random>

namespace {
namespace TOVIK_UNITY_ID {

using namespace tovik;

// Times how fast a MessageMapper turns stored records into display messages, once alone and once
// with spans built for each rich text. WindowSource generates the dialog, users, messages and
// links in its constructor, then serves them unchanged through the MessageSource interface, so
// generation stays outside the timed loops. Both benchmarks walk held() in id order, and the
// mapper is given the same source to look up senders, replied messages and stored links. The
// random engine has a fixed seed, so each construction in a build yields the same window.
constexpr int kWindow = 500;
constexpr std::int32_t kOwnUid = 1;
constexpr std::int32_t kBotUid = 2;

// Offset and length count UTF-16 units, because the callers take them from QString sizes.
proto::TextEntity entity(std::int32_t offset, std::int32_t length, proto::TextEntityEntity kind) {
    proto::TextEntity out;
    out.setOffset(offset);
    out.setLength(length);
    out.setEntity(std::move(kind));
    return out;
}

proto::TextEntityEntity decoration(proto::TextEntityDecoration value) {
    return proto::TextEntityEntityDecoration{value};
}

struct Generated {
    proto::Text text;
    QList<UrlMatch> links;
};

// "Hi @ann, **look** at go.dev/x 😀 今天下午三点开会 ..." with a mention, a bold run, a
// monospace run and one or two links, over one to three lines.
Generated richText(std::mt19937& random) {
    // The emoji make units differ from visible characters: 😀 takes two UTF-16 units and 👍🏽 takes
    // four, so positions must come from text.size() and not from a count of words or symbols.
    static const QStringList kWords = {
        QStringLiteral("meeting"), QStringLiteral("今天"),     QStringLiteral("下午"),
        QStringLiteral("release"), QStringLiteral("😀"),        QStringLiteral("notes"),
        QStringLiteral("review"),  QStringLiteral("三点"),     QStringLiteral("thanks"),
        QStringLiteral("build"),   QStringLiteral("👍🏽"), QStringLiteral("确认")};
    std::uniform_int_distribution<int> words(6, 24);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(kWords.size()) - 1);
    std::uniform_int_distribution<int> lines(1, 3);
    Generated out;
    QString text = QStringLiteral("Hi @ann, ");
    std::vector<proto::TextEntity> entities;
    proto::TextEntityMention mention;
    mention.setUid(5);
    // "@ann" begins after the three units of "Hi " and is four units long.
    entities.push_back(entity(3, 4, proto::TextEntityEntityMention{mention}));
    const int lineCount = lines(random);
    for (int line = 0; line < lineCount; ++line) {
        // The start is read before the word is appended and the length after it. On the first line
        // the start is 9, the size of "Hi @ann, ", so "meeting" gives offset 9 and length 7.
        const auto boldStart = static_cast<std::int32_t>(text.size());
        text += kWords[pick(random)];
        entities.push_back(entity(boldStart, static_cast<std::int32_t>(text.size()) - boldStart,
                                  decoration(proto::TextEntityDecoration::bold)));
        for (int i = words(random); i > 0; --i) {
            text += u' ' + kWords[pick(random)];
        }
        text += QStringLiteral(" see ");
        const auto linkStart = static_cast<int>(text.size());
        text += QStringLiteral("go.dev/x%1").arg(line);
        out.links.append(UrlMatch{linkStart, static_cast<int>(text.size()),
                                  QStringLiteral("http://go.dev/x%1").arg(line),
                                  UrlMatchKind::web});
        // The added one skips the space that leads the appended text. What remains, "run make
        // -j6", is the 12 units given to the entity below.
        const auto codeStart = static_cast<std::int32_t>(text.size()) + 1;
        text += QStringLiteral(" run make -j6");
        entities.push_back(
            entity(codeStart, 12, decoration(proto::TextEntityDecoration::monospace)));
        text += u'\n';
    }
    out.text.setText(text);
    // The entities were appended in text order and do not overlap; a new kind of run should be
    // inserted where its text is added to keep that.
    out.text.setEntities(std::move(entities));
    return out;
}

QString botMarkup(int index) {
    return QStringLiteral("✅ Build #%1 passed for @[ann\uE0061\uE007](5): **%2 tests** in 3m")
        .arg(index)
        .arg(index * 7);
}

// Only the id and name vary between files; the size, key, IV and checksum are constant filler.
proto::FileInfo fileInfo(const QString& id, const QString& name) {
    proto::FileInfo file;
    file.setFileId(id);
    file.setName(name);
    file.setSize(123456);
    file.setKey(QByteArray(32, 'k'));
    file.setIv(QByteArray(16, 'i'));
    file.setChecksum(QByteArray(16, 'c'));
    return file;
}

// A group's window of held messages with the account's users and the stored links.
class WindowSource : public MessageSource {
public:
    WindowSource() {
        _dialog.setDialogId(QStringLiteral("G-3"));
        _dialog.setTarget(proto::DialogTargetGid{3});
        // The two marks fall inside the window: ids up to 480 are at or below both, 481 to 495 lie
        // between them, and 496 to 500 are above both. Own messages occur in all three ranges.
        _dialog.setMaxCheckedMessageId(kWindow - 20);
        _dialog.setMaxDeliveredMessageId(kWindow - 5);
        // Uids 1 to 20 cover the own account, the bot and the whole range of random senders, so
        // knownUser finds the sender of each message.
        for (std::int32_t uid = 1; uid <= 20; ++uid) {
            proto::User user;
            user.setUid(uid);
            user.setNickname(QStringLiteral("User 名字 %1").arg(uid));
            user.setType(uid == kBotUid ? proto::UserType::bot : proto::UserType::normal);
            _users[uid] = user;
        }
        std::mt19937 random(16);
        // Twenty equally likely values set the mix: 0 is a bot text, 1 to 3 a photo, 4 a file, and
        // 5 to 19 a plain text, about three quarters of the window.
        std::uniform_int_distribution<int> kind(0, 19);
        std::uniform_int_distribution<std::int32_t> sender(3, 20);
        for (std::int32_t id = 1; id <= kWindow; ++id) {
            proto::Message message;
            message.setDialogId(_dialog.dialogId());
            message.setMessageId(id);
            // The product is computed in 32 bits before it is added to the 64-bit base. At id 500
            // it is 30,000,000, which fits; a far larger window would overflow it.
            message.setTimestamp(1'700'000'000'000 + id * 60'000);
            // The random sender is drawn only when the id is not a multiple of 4, so changing this
            // rule shifts every later draw and with it the generated window.
            message.setSenderUid(id % 4 == 0 ? kOwnUid : sender(random));
            proto::Content content;
            const int k = kind(random);
            if (k == 0) {
                // This replaces the sender chosen above. Bot texts also get no entry in _links, so
                // linkSpansOf answers nullopt for them.
                message.setSenderUid(kBotUid);
                proto::Text text;
                text.setText(botMarkup(id));
                content.setContent(proto::ContentContentText{text});
            } else if (k <= 3) {
                Generated caption = richText(random);
                proto::MediaFile media;
                media.setFile(fileInfo(QStringLiteral("img%1").arg(id), QString()));
                media.setWidth(1280);
                media.setHeight(960);
                proto::Thumbnail thumbnail;
                thumbnail.setThumbData(QByteArray(900, 'w'));
                proto::Image image;
                image.setFile(media);
                image.setThumbnail(thumbnail);
                image.setCaption(caption.text);
                content.setContent(proto::ContentContentImage{image});
                _links[id] = caption.links;
            } else if (k == 4) {
                proto::MediaFile media;
                media.setFile(
                    fileInfo(QStringLiteral("doc%1").arg(id), QStringLiteral("报告.pdf")));
                media.setFileType(QStringLiteral("application/pdf"));
                proto::File file;
                file.setFile(media);
                content.setContent(proto::ContentContentFile{file});
                // An empty list differs from a missing entry: linkSpansOf returns a list without
                // links here, not nullopt.
                _links[id] = {};
            } else {
                Generated text = richText(random);
                content.setContent(proto::ContentContentText{text.text});
                _links[id] = text.links;
            }
            if (k >= 15 && id > 10) {
                // The target is one to nine ids back, so it is already held. Id 11 replies to 11 -
                // 1 - 2 = 8, and the id > 10 test keeps targets from falling below 1.
                message.setRepliedMessageId(id - 1 - (id % 9));
            }
            message.setContent(content.toBytes());
            // Ids start at 1 and are appended in order, which puts message id at index id - 1, as
            // heldMessage expects.
            _held.push_back(message);
        }
    }

    const std::vector<proto::Message>& held() const { return _held; }

    std::int64_t ownUid() const override { return kOwnUid; }
    const proto::User* knownUser(std::int64_t uid) const override {
        const auto found = _users.find(uid);
        return found == _users.end() ? nullptr : &found->second;
    }
    const proto::Dialog& dialog() const override { return _dialog; }
    // The range check comes before the cast to an unsigned index, where an id of 0 would otherwise
    // wrap to a huge value.
    const proto::Message* heldMessage(std::int64_t messageId) const override {
        // Held lists are in id order with consecutive ids.
        if (messageId < 1 || messageId > static_cast<std::int64_t>(_held.size())) {
            return nullptr;
        }
        return &_held[static_cast<std::size_t>(messageId - 1)];
    }
    std::optional<QList<UrlMatch>> linkSpansOf(const proto::Message& message) const override {
        const auto found = _links.find(message.messageId());
        if (found == _links.end()) {
            return std::nullopt;
        }
        return found->second;
    }
    bool draws(const proto::Message& message) const override { return !message.deleted(); }
    // Nothing in this window is being sent or edited, so this and editInFlight have no state to
    // give.
    std::optional<PendingSendState> pendingStateFor(const QString&) const override {
        return std::nullopt;
    }
    std::optional<QByteArray> editInFlight(std::int64_t) const override { return std::nullopt; }
    std::optional<QString> previewOf(const proto::Message&,
                                     const AppLocalizations&) const override {
        return QString();
    }

private:
    proto::Dialog _dialog;
    std::map<std::int64_t, proto::User> _users;
    // Filled only by the constructor. A later append could reallocate it and leave the pointers
    // handed out by heldMessage dangling.
    std::vector<proto::Message> _held;
    std::map<std::int64_t, QList<UrlMatch>> _links;
};

// Call this after the timing loop, when the iteration count is final. The counter is a rate turned
// upside down, so it shows seconds per message: a 5 ms pass over 500 messages reads as 10 µs.
void reportPerMessage(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kWindow);
    state.counters["per_message"] = benchmark::Counter(
        kWindow, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The display messages of the window: senders, content with rich text runs, replies, statuses.
void BM_DisplayMessages500(benchmark::State& state) {
    const WindowSource source;
    const AppLocalizationsEn english;
    // The source and the localizations are declared before the mapper, so they are destroyed after
    // it.
    const MessageMapper mapper(source, english);
    for (auto _ : state) {
        for (const proto::Message& record : source.held()) {
            Message message = mapper.toMessage(record);
            benchmark::DoNotOptimize(message);
            benchmark::DoNotOptimize(mapper.statusOf(record));
        }
    }
    reportPerMessage(state);
}
BENCHMARK(BM_DisplayMessages500)->Unit(benchmark::kMicrosecond);

// The same, plus the bubble's spans with link recognizers, as painting a window needs.
void BM_DisplayMessages500WithSpans(benchmark::State& state) {
    const WindowSource source;
    const AppLocalizationsEn english;
    const MessageMapper mapper(source, english);
    // The style and link colour are looked up once, which keeps the design lookups out of the
    // measured time.
    const SpanStyle style{designText().body, designColors().palette().textPrimary};
    const QColor linkColor = designColors().palette().brand;
    for (auto _ : state) {
        for (const proto::Message& record : source.held()) {
            const Message message = mapper.toMessage(record);
            // Messages without rich text are still mapped and still count among the 500 that the
            // per-message figure divides by.
            if (message.content.rich) {
                // The callbacks do nothing because no link is activated here. The spans are
                // destroyed inside the loop, so their release is timed along with their
                // construction.
                RichSpans spans = message.content.rich->buildSpans(
                    linkColor, style, {}, [](const RichLink&) {}, [](const RichLink&, QPointF) {});
                benchmark::DoNotOptimize(spans);
            }
        }
    }
    reportPerMessage(state);
}
BENCHMARK(BM_DisplayMessages500WithSpans)->Unit(benchmark::kMicrosecond);

} // namespace TOVIK_UNITY_ID
} // namespace
