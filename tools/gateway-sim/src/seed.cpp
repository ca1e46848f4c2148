/*
 * Builds a service's state from a JSON description. After parsing, a SeedReader goes through
 * users, contacts, groups, messages, read marks and folders in that order, since later sections
 * name what earlier ones created. Users, contacts and groups are made by direct calls, while
 * messages, envelopes, read marks and folders go through Service::handle as commands of the user
 * concerned. The reader carries a clock that moves forward through the history, and tables that
 * turn group names and message labels into ids. A bad entry or a refused command, other than a
 * read mark, ends the seeding with an exception; what was applied before it stays.
 */
#include "tools/gateway-sim/src/seed.h"

#include "tools/gateway-sim/src/chatter.h"
#include "tools/gateway-sim/src/password_hasher.h"
#include "tools/gateway-sim/src/seed_media.h"
#include "tools/gateway-sim/src/service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace gwsim {

namespace {

// These are handed to Service::handle as the command, so they must agree with the numbers it
// dispatches on.
constexpr std::uint16_t kSeedSendMessage = 91;
constexpr std::uint16_t kSeedReadMessage = 94;
constexpr std::uint16_t kSeedDeleteMessages = 95;
constexpr std::uint16_t kSeedPinMessage = 96;
constexpr std::uint16_t kSeedUpdatePreference = 132;
constexpr std::uint16_t kSeedCreateLottery = 151;
constexpr std::uint16_t kSeedDrawLottery = 152;
constexpr std::int64_t kSeedMinuteMs = 60LL * 1000;
constexpr std::int64_t kSeedDayMs = 24 * 60 * kSeedMinuteMs;

// Being noreturn, it lets callers go on without a fallback: userType can end with this call, and
// lookups can use their result right after the check.
[[noreturn]] void invalid(const QString& why) {
    throw std::runtime_error("invalid seed: " + why.toStdString());
}

// An absent key, an empty string and a value that is not a string all end up here as an empty
// QString, so a number such as 5 is reported as missing too.
QString required(const QJsonObject& object, const char* key) {
    const QString value = object.value(QLatin1String(key)).toString();
    if (value.isEmpty()) {
        invalid(QStringLiteral("missing \"%1\"").arg(QLatin1String(key)));
    }
    return value;
}

// Leaving the type out means a normal user; a misspelt one stops the seed instead of quietly
// falling back to normal.
wire::UserType userType(const QString& name) {
    if (name.isEmpty() || name == QLatin1String("normal")) {
        return wire::USER_TYPE_NORMAL;
    }
    if (name == QLatin1String("admin")) {
        return wire::USER_TYPE_ADMIN;
    }
    if (name == QLatin1String("bot")) {
        return wire::USER_TYPE_BOT;
    }
    invalid(QStringLiteral("unknown user type \"%1\"").arg(name));
}

// The size is passed along because serialized bytes may contain zeros, at which a plain C string
// would end.
QByteArray encoded(const google::protobuf::MessageLite& record) {
    const std::string bytes = record.SerializeAsString();
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A time of the seed's history: "-2d 14:05" (days ago, local time of day), "-3h", "-40m".
std::optional<std::int64_t> seedTimeOf(const QString& text, std::int64_t now) {
    // With `now` on 10 March, "-2d 14:05" is 8 March at 14:05 local time, and "-0d 09:30" is today
    // at 09:30, whether or not that has come yet. Both patterns are anchored, so text around a
    // time makes it invalid.
    static const QRegularExpression dayAndTime(QStringLiteral("^-(\\d+)d (\\d\\d):(\\d\\d)$"));
    static const QRegularExpression relative(QStringLiteral("^-(\\d+)([hm])$"));
    if (const auto match = dayAndTime.match(text); match.hasMatch()) {
        const QDate day =
            QDateTime::fromMSecsSinceEpoch(now).date().addDays(-match.captured(1).toInt());
        const QTime time(match.captured(2).toInt(), match.captured(3).toInt());
        return QDateTime(day, time).toMSecsSinceEpoch();
    }
    if (const auto match = relative.match(text); match.hasMatch()) {
        // "-3h" becomes 3 * 3,600,000 = 10,800,000 ms before `now`. The unit is 64-bit, so the
        // product is computed in 64 bits as well.
        const std::int64_t unit =
            match.captured(2) == QLatin1String("h") ? 60 * kSeedMinuteMs : kSeedMinuteMs;
        return now - match.captured(1).toInt() * unit;
    }
    // Neither form matched. The callers turn this into a seed error, as only they know which entry
    // the text came from.
    return std::nullopt;
}

// Made for a single run over one seed. The present is taken once at construction, so all relative
// times of the seed are measured from the same instant, however long the seeding takes.
class SeedReader {
public:
    explicit SeedReader(Service& service)
        : _service(service), _now(QDateTime::currentMSecsSinceEpoch()), _chatter(47) {}

    // A section that is absent reads as an empty array and is passed over, so a seed needs only
    // the parts it uses.
    void read(const QJsonObject& root) {
        // Everything happens in the past: from the history's start (a week ago unless given)
        // up to a minute ago.
        // A seed with a start happened in the past, from then up to a minute ago; one without
        // happens now.
        _timed = root.contains(QLatin1String("start"));
        if (_timed) {
            const auto start = seedTimeOf(root.value(QLatin1String("start")).toString(), _now);
            if (!start) {
                invalid(QStringLiteral("bad start"));
            }
            // Set before the first user is created, so that users, contacts and groups already
            // fall under the history's clock and not just the messages.
            _clock = *start;
            _service.setSeedClock(_clock);
        }
        for (const auto& value : root.value(QLatin1String("users")).toArray()) {
            addUser(value.toObject());
        }
        for (const auto& value : root.value(QLatin1String("contacts")).toArray()) {
            const QJsonArray pair = value.toArray();
            // Checked before the two names are read, so that a list of three is refused and its
            // last name not silently dropped.
            if (pair.size() != 2) {
                invalid(QStringLiteral("a contact is a pair of usernames"));
            }
            _service.makeContacts(uid(pair[0].toString()), uid(pair[1].toString()));
        }
        for (const auto& value : root.value(QLatin1String("groups")).toArray()) {
            addGroup(value.toObject());
        }
        for (const auto& value : root.value(QLatin1String("messages")).toArray()) {
            const QJsonObject entry = value.toObject();
            // A chatter entry has its "at" applied here because addChatter only moves the clock
            // from message to message; addMessage applies the "at" of its own entry.
            if (entry.contains(QLatin1String("chatter"))) {
                advanceClock(entry.value(QLatin1String("at")));
                addChatter(entry.value(QLatin1String("chatter")).toObject());
            } else {
                addMessage(entry);
            }
        }
        // An absent "unread" and an empty one differ: without the key nobody's read marks are
        // touched, whereas an empty list means that nothing is to be left unread.
        if (root.contains(QLatin1String("unread"))) {
            markRead(root.value(QLatin1String("unread")).toArray());
        }
        for (const auto& value : root.value(QLatin1String("folders")).toArray()) {
            addFolder(value.toObject());
        }
        // Done while the seed clock is still set, and after the commands above, so that it covers
        // the dialogs they created.
        if (_timed) {
            _service.backdateSeededDialogViews();
        }
        // Comes last, because the folders and the step above still belong to the seeded time.
        _service.setSeedClock(0);
    }

private:
    // Turns the service's 0 for "not found" into a seed error, so code that calls this can use the
    // id without checking it.
    int uid(const QString& username) {
        const int found = _service.uidOf(username);
        if (found == 0) {
            invalid(QStringLiteral("unknown user \"%1\"").arg(username));
        }
        return found;
    }

    // Keeps the order and any repetition of the list. A missing list gives an empty result, which
    // is how optional lists such as "admins" or "drawnBy" work; one unknown name fails the whole
    // seed.
    std::vector<int> uids(const QJsonValue& list) {
        std::vector<int> result;
        for (const auto& name : list.toArray()) {
            result.push_back(uid(name.toString()));
        }
        return result;
    }

    // Moves the history's clock to `at` when given, else on by a pause between two messages;
    // never past a minute ago.
    void advanceClock(const QJsonValue& at) {
        // An untimed seed ignores "at" altogether and draws no pause, so the service's seed clock
        // is left alone here.
        if (!_timed) {
            return;
        }
        if (at.isString()) {
            const auto time = seedTimeOf(at.toString(), _now);
            if (!time) {
                invalid(QStringLiteral("bad time \"%1\"").arg(at.toString()));
            }
            // The clock does not run backwards: if it stands at 15:00 and the entry says 14:05 of
            // the same day, it stays at 15:00. Entries thus keep the order in which the seed lists
            // them.
            _clock = std::max(_clock, *time);
        } else {
            // The pause is 30 to 240 seconds, turned into milliseconds.
            _clock += _chatter.between(30, 240) * 1000LL;
        }
        // Once a long seed reaches this limit, the messages that follow all get the same time, one
        // minute before `_now`.
        _clock = std::min(_clock, _now - kSeedMinuteMs);
        _service.setSeedClock(_clock);
    }

    // Runs one command as `user`, as a signed-in link would; returns the answer.
    QByteArray act(int user, std::uint16_t command, const google::protobuf::MessageLite& request) {
        // A fresh identity for each command: nothing is carried from one to the next except what
        // the service itself keeps.
        LinkIdentity link;
        link.connected = true;
        link.uid = user;
        // Going through the same entry point as real requests means that the service's own rules
        // apply to the seed, and that the other effects of a command happen as well.
        const Outcome outcome = _service.handle(link, command, encoded(request));
        // On refusal the payload holds an error record in place of the command's answer. Its
        // message, with the command's name and status, goes into the exception, so that the seed's
        // writer can see which step was turned down.
        if (outcome.status != 0) {
            wire::SystemErrorData error;
            error.ParseFromArray(outcome.payload.constData(),
                                 static_cast<int>(outcome.payload.size()));
            invalid(QStringLiteral("%1 refused (%2): %3")
                        .arg(QString::fromLatin1(Service::commandName(command)))
                        .arg(outcome.status)
                        .arg(text(error.message())));
        }
        return outcome.payload;
    }

    void addUser(const QJsonObject& object) {
        Service::NewUser user;
        user.username = required(object, "username");
        user.password = required(object, "password");
        user.nickname = object.value(QLatin1String("nickname")).toString();
        user.bio = object.value(QLatin1String("bio")).toString();
        user.type = userType(object.value(QLatin1String("type")).toString());
        // Accounts are usable at once unless the seed says otherwise; "activated": false makes one
        // that still awaits activation.
        user.activated = object.value(QLatin1String("activated")).toBool(true);
        user.mustChangePassword = object.value(QLatin1String("mustChangePassword")).toBool(false);
        for (const auto& command : object.value(QLatin1String("botCommands")).toArray()) {
            const QJsonObject entry = command.toObject();
            // The command's name is required, while the description may be left out and is then
            // empty.
            user.botCommands.emplace_back(required(entry, "cmd"),
                                          entry.value(QLatin1String("desc")).toString());
        }
        // Checked here so that a repeated name is reported as a mistake in the seed. It also
        // refuses a user the service had before the seed was applied.
        if (_service.uidOf(user.username) != 0) {
            invalid(QStringLiteral("user \"%1\" twice").arg(user.username));
        }
        _service.createUser(user);
    }

    void addGroup(const QJsonObject& object) {
        const QString name = required(object, "name");
        // The owner, the members and the admins are looked up first, so an unknown name throws
        // before the group is created.
        const int gid = _service.createGroup(uid(required(object, "owner")), name,
                                             uids(object.value(QLatin1String("members"))),
                                             uids(object.value(QLatin1String("admins"))),
                                             object.value(QLatin1String("desc")).toString());
        if (object.value(QLatin1String("muteAll")).toBool()) {
            _service.setGroupMuteAll(gid, true);
        }
        // Later entries refer to the group by this name. If two groups share a name, both are
        // created, but the name then stands for the later one.
        _groups[name] = gid;
    }

    // "group" wins over "to" when both are given. A direct dialog is created on the way, so the
    // first message between two users needs no preparation in the seed; a group has to be listed
    // under "groups".
    QString dialogOf(int from, const QJsonObject& object) {
        if (object.contains(QLatin1String("group"))) {
            const auto it = _groups.find(required(object, "group"));
            if (it == _groups.end()) {
                invalid(QStringLiteral("unknown group \"%1\"").arg(required(object, "group")));
            }
            return Service::groupDialogId(it->second);
        }
        const int to = uid(required(object, "to"));
        _service.makeDirectDialog(from, to);
        return _service.directDialogId(from, to);
    }

    // The text with its entities: mentions of known users ("@bob"), links and a leading bot
    // command.
    wire::Text richText(const QString& value) {
        // Offsets and lengths count UTF-16 units, as QString does, although the text itself is
        // stored as UTF-8. In "你好 @bob" the mention has offset 3 and length 4, including the @,
        // whereas in bytes it would start at 7. Entities are added by kind (mentions, links,
        // command), not sorted by offset.
        wire::Text result;
        result.set_text(value.toStdString());
        static const QRegularExpression mention(QStringLiteral("@([A-Za-z0-9_]+)"));
        for (auto it = mention.globalMatch(value); it.hasNext();) {
            const auto match = it.next();
            // A name that belongs to nobody gets no entity and stays plain text, so a stray "@"
            // does not fail the seed.
            if (const int mentioned = _service.uidOf(match.captured(1)); mentioned != 0) {
                auto* entity = result.add_entities();
                entity->set_offset(static_cast<int>(match.capturedStart()));
                entity->set_length(static_cast<int>(match.capturedLength()));
                entity->mutable_mention()->set_uid(mentioned);
            }
        }
        // A link runs up to the next white space or the end of the text.
        static const QRegularExpression link(QStringLiteral("https?://[^\\s]+"));
        for (auto it = link.globalMatch(value); it.hasNext();) {
            const auto match = it.next();
            auto* entity = result.add_entities();
            entity->set_offset(static_cast<int>(match.capturedStart()));
            entity->set_length(static_cast<int>(match.capturedLength()));
            entity->set_decoration(wire::DECORATION_URL);
        }
        // Counts only at the very start of the text: "/start now" gives offset 0 and length 6,
        // while "see /start" gives none.
        static const QRegularExpression command(QStringLiteral("^/[a-z]+"));
        if (const auto match = command.match(value); match.hasMatch()) {
            auto* entity = result.add_entities();
            entity->set_offset(0);
            entity->set_length(static_cast<int>(match.capturedLength()));
            entity->set_decoration(wire::DECORATION_BOT_COMMAND);
        }
        return result;
    }

    // Stores the bytes for `owner` and describes them in a record. Width and height are left to
    // the callers that have them, since a document has none.
    wire::MediaFile storedMedia(int owner, wire::FileType type, const QByteArray& bytes,
                                const QString& name, const QString& mime) {
        wire::MediaFile media;
        auto* file = media.mutable_file();
        file->set_file_id(_service.storeFile(owner, type, bytes).toStdString());
        file->set_size(bytes.size());
        // Stored in clear with its MD5, as a client without encryption uploads it.
        const QByteArray md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
        file->set_checksum(md5.toStdString());
        file->set_name(name.toStdString());
        media.set_file_type(mime.toStdString());
        return media;
    }

    // A sender may declare any size for its file: "declaredSize" puts one in the message in
    // place of the stored file's own.
    static void declareSize(wire::MediaFile& media, const QJsonObject& object) {
        // Must run after storedMedia's record has been assigned, as that assignment would
        // overwrite the size. The number is read as a double because toInt gives up on values
        // beyond 32 bits, such as 5000000000. Only the message changes; the stored bytes keep
        // their real length.
        if (object.contains(QLatin1String("declaredSize"))) {
            media.mutable_file()->set_size(
                static_cast<std::int64_t>(object.value(QLatin1String("declaredSize")).toDouble()));
        }
    }

    // The first key present decides, in the order "photo", "video", "file"; with none of them,
    // "text" is required. An entry with both "photo" and "text" therefore loses its text: words
    // beside media belong in "caption", which in turn is ignored for a plain text. Media files are
    // stored as belonging to `from`.
    wire::Content contentOf(int from, const QJsonObject& object) {
        wire::Content content;
        const QString caption = object.value(QLatin1String("caption")).toString();
        if (object.contains(QLatin1String("photo"))) {
            const QJsonObject photo = object.value(QLatin1String("photo")).toObject();
            const SeedPicture picture =
                paintSeedPicture(photo.value(QLatin1String("width")).toInt(1280),
                                 photo.value(QLatin1String("height")).toInt(853),
                                 photo.value(QLatin1String("hue")).toInt(200));
            auto* image = content.mutable_image();
            *image->mutable_file() =
                storedMedia(from, wire::FILE_TYPE_IMAGE, picture.bytes, QStringLiteral("photo.jpg"),
                            QStringLiteral("image/jpeg"));
            // Taken from the painted picture, not from the seed, so that the record describes the
            // image that was really produced.
            image->mutable_file()->set_width(picture.width);
            image->mutable_file()->set_height(picture.height);
            declareSize(*image->mutable_file(), photo);
            image->mutable_thumbnail()->set_thumb_data(picture.thumbnail.toStdString());
            if (!caption.isEmpty()) {
                *image->mutable_caption() = richText(caption);
            }
        } else if (object.contains(QLatin1String("video"))) {
            const QJsonObject clip = object.value(QLatin1String("video")).toObject();
            const int width = clip.value(QLatin1String("width")).toInt(320);
            const int height = clip.value(QLatin1String("height")).toInt(180);
            const int hue = clip.value(QLatin1String("hue")).toInt(30);
            const int seconds = clip.value(QLatin1String("seconds")).toInt(3);
            // Stays empty unless "laterSize" is an array of exactly two elements; any other shape
            // is ignored without an error.
            std::optional<QSize> laterSize;
            if (const QJsonArray later = clip.value(QLatin1String("laterSize")).toArray();
                later.size() == 2) {
                laterSize = QSize(later.at(0).toInt(), later.at(1).toInt());
            }
            auto* video = content.mutable_video();
            *video->mutable_file() = storedMedia(
                from, wire::FILE_TYPE_VIDEO, makeSeedClip(width, height, hue, seconds, laterSize),
                QStringLiteral("clip.avi"), QStringLiteral("video/x-msvideo"));
            video->mutable_file()->set_width(width);
            video->mutable_file()->set_height(height);
            declareSize(*video->mutable_file(), clip);
            // The seed gives seconds and the message carries milliseconds: the default of 3
            // becomes 3000.
            video->set_duration(seconds * 1000);
            // A still is painted with the clip's size and hue just for its thumbnail, and its
            // full-size bytes are thrown away.
            video->mutable_thumbnail()->set_thumb_data(
                paintSeedPicture(width, height, hue).thumbnail.toStdString());
            if (!caption.isEmpty()) {
                *video->mutable_caption() = richText(caption);
            }
        } else if (object.contains(QLatin1String("file"))) {
            const QJsonObject document = object.value(QLatin1String("file")).toObject();
            // Required, unlike the fixed names of photos and clips, because both the document's
            // contents and its MIME type are derived from it.
            const QString name = required(document, "name");
            auto* file = content.mutable_file();
            *file->mutable_file() = storedMedia(
                from, wire::FILE_TYPE_DOCUMENT,
                makeSeedDocument(name, document.value(QLatin1String("size")).toInt(4000)), name,
                seedMimeType(name));
            declareSize(*file->mutable_file(), document);
            if (!caption.isEmpty()) {
                *file->mutable_caption() = richText(caption);
            }
        } else {
            *content.mutable_text() = richText(required(object, "text"));
        }
        return content;
    }

    // A label is known only after its message has been sent, so an entry can refer to earlier
    // messages but not to later ones. The returned reference points into `_labels`; a std::map
    // keeps its elements in place when others are added, so it stays valid for the callers.
    const std::pair<QString, int>& labelled(const QJsonObject& object, const char* key) {
        const auto it = _labels.find(required(object, key));
        if (it == _labels.end()) {
            invalid(QStringLiteral("unknown message label \"%1\"").arg(required(object, key)));
        }
        return it->second;
    }

    // Handles the kinds of entry in a fixed order: "edit", "delete", "pin", then a new envelope or
    // message. The clock moves first, so that whatever the entry does happens at its own time.
    void addMessage(const QJsonObject& object) {
        advanceClock(object.value(QLatin1String("at")));
        // Needed by every kind of entry, since the command runs as this user: an edit, deletion or
        // pin goes through only if the service lets this user do it.
        const int from = uid(required(object, "from"));
        if (object.contains(QLatin1String("edit"))) {
            const auto& [dialogId, messageId] = labelled(object, "edit");
            // An edit travels as a message of its own type that names the message it changes. The
            // new content comes from the same keys as for a new message, as in {"from": "alice",
            // "edit": "m1", "text": "new words"}.
            wire::SendMessageReq request;
            auto* message = request.mutable_message();
            message->set_dialog_id(dialogId.toStdString());
            message->set_type(wire::MESSAGE_TYPE_EDIT);
            message->set_edit_message_id(messageId);
            message->set_content(contentOf(from, object).SerializeAsString());
            act(from, kSeedSendMessage, request);
            return;
        }
        if (object.contains(QLatin1String("delete"))) {
            const auto& [dialogId, messageId] = labelled(object, "delete");
            wire::DeleteMessagesReq request;
            request.set_dialog_id(dialogId.toStdString());
            // The label is kept after the deletion, so a later entry can still name the deleted
            // message.
            request.add_items()->set_message_id(messageId);
            request.set_delete_for_all(true);
            act(from, kSeedDeleteMessages, request);
            return;
        }
        if (object.contains(QLatin1String("pin"))) {
            const auto& [dialogId, messageId] = labelled(object, "pin");
            wire::PinMessageReq request;
            request.set_dialog_id(dialogId.toStdString());
            request.set_message_id(messageId);
            // A pin notifies everybody unless the seed says "notify": false.
            request.set_notify_all(object.value(QLatin1String("notify")).toBool(true));
            act(from, kSeedPinMessage, request);
            return;
        }
        // Only new messages get this far and need "to" or "group"; the kinds above took their
        // dialog from the label.
        const QString dialogId = dialogOf(from, object);
        // An envelope has a command of its own, and the service makes the message that carries it.
        // Hence the early return, with the label recorded here as well.
        if (object.contains(QLatin1String("envelope"))) {
            const int messageId =
                addEnvelope(from, dialogId, object.value(QLatin1String("envelope")).toObject());
            if (object.contains(QLatin1String("id"))) {
                _labels[required(object, "id")] = {dialogId, messageId};
            }
            return;
        }
        wire::SendMessageReq request;
        auto* message = request.mutable_message();
        message->set_dialog_id(dialogId.toStdString());
        message->set_type(wire::MESSAGE_TYPE_NORMAL);
        message->set_content(contentOf(from, object).SerializeAsString());
        if (object.contains(QLatin1String("reply"))) {
            const auto& [repliedDialog, repliedId] = labelled(object, "reply");
            // A message id has a meaning only within its dialog, which is why a label stores both.
            // Without this check the number could point at some unrelated message in the new
            // dialog.
            if (repliedDialog != dialogId) {
                invalid(QStringLiteral("a reply to a message of another dialog"));
            }
            message->set_replied_message_id(repliedId);
        }
        wire::SendMessageResp response;
        // The service assigns the id, so the answer has to be read before the message can be
        // labelled. Using a label again makes it stand for the newer message.
        const QByteArray answer = act(from, kSeedSendMessage, request);
        response.ParseFromArray(answer.constData(), static_cast<int>(answer.size()));
        if (object.contains(QLatin1String("id"))) {
            _labels[required(object, "id")] = {dialogId, response.message().message_id()};
        }
    }

    // Answers the id of the message that carries the envelope.
    int addEnvelope(int from, const QString& dialogId, const QJsonObject& object) {
        wire::CreateLotteryReq request;
        auto* lottery = request.mutable_lottery();
        lottery->set_dialog_id(dialogId.toStdString());
        // Everything about an envelope has a default: 5 shares, an amount of 888 and a random
        // split, so an empty object is enough.
        lottery->set_total(object.value(QLatin1String("shares")).toInt(5));
        auto* packet = lottery->mutable_red_packet();
        packet->set_title(object.value(QLatin1String("title")).toString().toStdString());
        packet->set_amount(object.value(QLatin1String("amount")).toInt(888));
        packet->set_random(object.value(QLatin1String("random")).toBool(true));
        wire::CreateLotteryResp response;
        const QByteArray answer = act(from, kSeedCreateLottery, request);
        response.ParseFromArray(answer.constData(), static_cast<int>(answer.size()));
        // The draws follow at once, in the order listed and before the seed's next entry. Each
        // needs the id from the answer above and runs as the person drawing.
        for (const int drawer : uids(object.value(QLatin1String("drawnBy")))) {
            // The empty value is not a string, so the clock moves on by a random pause and each
            // draw gets its own moment.
            advanceClock({});
            wire::DrawLotteryReq draw;
            draw.set_lottery_id(response.lottery().id());
            act(drawer, kSeedDrawLottery, draw);
        }
        return response.lottery().message_id();
    }

    // A generated small talk between `user` and each of `with` (and in each of `groups`): a
    // few messages per dialog, spread over the history, in the dialog's language.
    void addChatter(const QJsonObject& object) {
        const int user = uid(required(object, "user"));
        const int low = object.value(QLatin1String("min")).toInt(3);
        const int high = object.value(QLatin1String("max")).toInt(9);
        // All dialogs are collected before anything is said, so an unknown user or group stops the
        // seed before the first message of this chatter is sent.
        std::vector<std::pair<QString, std::vector<int>>> dialogs;
        for (const int peer : uids(object.value(QLatin1String("with")))) {
            _service.makeDirectDialog(user, peer);
            dialogs.emplace_back(_service.directDialogId(user, peer), std::vector<int>{user, peer});
        }
        for (const auto& name : object.value(QLatin1String("groups")).toArray()) {
            const auto it = _groups.find(name.toString());
            if (it == _groups.end()) {
                invalid(QStringLiteral("unknown group \"%1\"").arg(name.toString()));
            }
            // The same "speakers" serve every group of the entry. Without them `user` is the only
            // one talking.
            std::vector<int> speakers{user};
            for (const auto& member : object.value(QLatin1String("speakers")).toArray()) {
                speakers.push_back(uid(member.toString()));
            }
            dialogs.emplace_back(Service::groupDialogId(it->second), speakers);
        }
        // Any value other than "zh", or none, gives the other language. The choice holds for the
        // whole entry, so talk in two languages takes two entries.
        const bool chinese = object.value(QLatin1String("language")) == QLatin1String("zh");
        for (const auto& [dialogId, speakers] : dialogs) {
            // The conversations run one after the other, each finished before the next begins,
            // with `low` to `high` messages apiece.
            const int count = _chatter.between(low, high);
            for (int i = 0; i < count; ++i) {
                advanceClock({});
                const int from = speakers[static_cast<std::size_t>(
                    _chatter.between(0, static_cast<int>(speakers.size()) - 1))];
                wire::SendMessageReq request;
                auto* message = request.mutable_message();
                message->set_dialog_id(dialogId.toStdString());
                message->set_type(wire::MESSAGE_TYPE_NORMAL);
                wire::Content content;
                *content.mutable_text() = richText(_chatter.line(chinese));
                message->set_content(content.SerializeAsString());
                // The answer is not needed, as generated messages carry no label, but a refusal
                // still ends the seed, for instance if a chosen speaker may not write in the
                // group.
                act(from, kSeedSendMessage, request);
            }
            // Time passes between two conversations.
            _clock += _chatter.between(5, 60) * kSeedMinuteMs;
        }
    }

    // Everybody read every dialog to its end, except what "unread" leaves unread:
    // [{"user", "with" | "group", "count"}] keeps that many of the last messages of others.
    void markRead(const QJsonArray& unread) {
        // Keyed by user and dialog, so the same dialog can be unread for one person and read for
        // another. A second entry for the same pair replaces the first count.
        std::map<std::pair<int, QString>, int> kept;
        for (const auto& value : unread) {
            const QJsonObject entry = value.toObject();
            const int user = uid(required(entry, "user"));
            QString dialogId;
            if (entry.contains(QLatin1String("group"))) {
                dialogId = Service::groupDialogId(_groups.at(required(entry, "group")));
            } else {
                dialogId = _service.directDialogId(user, uid(required(entry, "with")));
            }
            // Without "count", one message stays unread.
            kept[{user, dialogId}] = entry.value(QLatin1String("count")).toInt(1);
        }
        // The service works out who has to read which dialog up to which message, given the counts
        // to keep; each result is then sent as an ordinary read command.
        for (const auto& [user, dialogId, upTo] : _service.seedReadTargets(kept)) {
            wire::ReadMessageReq request;
            request.set_dialog_id(dialogId.toStdString());
            request.set_message_id(upTo);
            // The link is built by hand because act would throw on a refusal, and here a refusal
            // is acceptable.
            LinkIdentity link;
            link.connected = true;
            link.uid = user;
            // Accounts that cannot act yet (awaiting activation, say) just keep their marks.
            _service.handle(link, kSeedReadMessage, encoded(request));
        }
    }

    // Folders come after the groups and messages, as their rules are written with dialog ids that
    // are looked up from the seed's names.
    void addFolder(const QJsonObject& object) {
        const int user = uid(required(object, "user"));
        // Used for both halves of a folder: the keys "types", "with" and "groups" on the folder
        // itself say what it includes, and the same keys inside "exclude" say what it leaves out.
        // With no "exclude", the second rule simply has two empty lists.
        auto rule = [&](const QJsonObject& source) {
            QJsonArray dialogIds;
            for (const int peer : uids(source.value(QLatin1String("with")))) {
                dialogIds.append(_service.directDialogId(user, peer));
            }
            for (const auto& name : source.value(QLatin1String("groups")).toArray()) {
                dialogIds.append(Service::groupDialogId(_groups.at(name.toString())));
            }
            QJsonObject result;
            result.insert(QStringLiteral("types"), source.value(QLatin1String("types")).toArray());
            result.insert(QStringLiteral("dialogIds"), dialogIds);
            return result;
        };
        QJsonObject folder;
        folder.insert(QStringLiteral("name"), required(object, "name"));
        folder.insert(QStringLiteral("include"), rule(object));
        folder.insert(QStringLiteral("exclude"),
                      rule(object.value(QLatin1String("exclude")).toObject()));
        folder.insert(QStringLiteral("pinned"), QJsonArray());
        // An integer, as the client reads it (a double would be written with an exponent). Each
        // folder is made a moment after the one before: the client orders folders by this time,
        // and folders made at one instant would fall back on their random keys, a new order
        // with every seeding.
        folder.insert(QStringLiteral("created"), QJsonValue(static_cast<qint64>(++_clock)));
        wire::UpdateSharedPreferenceReq request;
        auto* pref = request.mutable_pref();
        pref->set_category("folder");
        // Each folder gets its own random key, so two folders of one user do not replace each
        // other, even under the same name. Seeding twice adds the folders a second time.
        pref->set_key(PasswordHasher::randomHex(16).toStdString());
        pref->set_value(QJsonDocument(folder).toJson(QJsonDocument::Compact).toStdString());
        act(user, kSeedUpdatePreference, request);
    }

    // Borrowed, not owned: the service has to outlive the reader.
    Service& _service;
    const std::int64_t _now;
    // Tells whether the seed gave a "start"; without one, `_clock` is not passed on by
    // advanceClock.
    bool _timed = false;
    // In a timed seed, the history's current moment in milliseconds since the epoch. It has to
    // reach the service through setSeedClock to have an effect there. Folders also take their
    // creation times from it, one step apart.
    std::int64_t _clock = 0;
    Chatter _chatter;
    std::map<QString, int> _groups;
    // Message label to dialog id and message id.
    std::map<QString, std::pair<QString, int>> _labels;
};

} // namespace

void applySeed(Service& service, const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // A document that does not parse, or whose top level is not an object, is refused before the
    // service is touched. Mistakes inside the entries show up only while reading, when the entries
    // before them have already been applied.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        invalid(error.errorString());
    }
    SeedReader(service).read(document.object());
}

} // namespace gwsim
