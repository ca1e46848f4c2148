/*
 * Fills a service with many generated dialogs of one user, for trying things at a large scale. A
 * parsed specification gives the user and the sizes; the generator then stores one shared picture,
 * prepares a pool of peers, and builds each dialog in turn: first the dialog or group itself, then
 * its whole history in memory, then one bulk append. One Chatter is passed through every step that
 * needs a choice, so adding or moving a draw changes the data generated after it.
 */
#include "tools/gateway-sim/src/scale_world.h"

#include "tools/gateway-sim/src/chatter.h"
#include "tools/gateway-sim/src/seed_media.h"
#include "tools/gateway-sim/src/service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>

#include <array>
#include <stdexcept>

namespace gwsim {

namespace {

// The LL suffix matters: 90 days are 7,776,000,000 ms, which does not fit a 32-bit int.
constexpr std::int64_t kScaleSpanMs = 90LL * 24 * 3600 * 1000;
constexpr std::array kScaleGivenNames{u"Anna",   u"Ben",   u"Chloe", u"Daniel", u"Emma", u"Felix",
                                      u"Hannah", u"Jonas", u"Lena",  u"Max",    u"Nora", u"Paul"};
constexpr std::array kScaleFamilyNames{u"Berg",  u"Fischer", u"Hart", u"Klein", u"Lang",
                                       u"Meyer", u"Novak",   u"Roth", u"Stone", u"Weber"};
constexpr std::array kScaleChineseNames{u"李明", u"王磊", u"张敏", u"刘洋", u"陈晨", u"杨帆",
                                        u"赵静", u"黄琳", u"周杰", u"吴迪", u"徐婷", u"孙浩"};

// Even indexes get a Chinese name with the index attached, odd ones a given and a family name
// without a number. Two odd peers can therefore share a nickname; the username is what tells them
// apart.
QString scalePeerName(Chatter& chatter, int index) {
    if (index % 2 == 0) {
        return QString::fromUtf16(kScaleChineseNames[static_cast<std::size_t>(
                   chatter.between(0, static_cast<int>(kScaleChineseNames.size()) - 1))]) +
               QString::number(index);
    }
    return QString::fromUtf16(kScaleGivenNames[static_cast<std::size_t>(
               chatter.between(0, static_cast<int>(kScaleGivenNames.size()) - 1))]) +
           QLatin1Char(' ') +
           QString::fromUtf16(kScaleFamilyNames[static_cast<std::size_t>(
               chatter.between(0, static_cast<int>(kScaleFamilyNames.size()) - 1))]);
}

// The shared picture behind every generated photo and file record.
struct ScaleMedia {
    wire::MediaFile photo;
    QByteArray thumbnail;
    wire::MediaFile document;
};

// Called once per generated world. The returned records only refer to the stored file by id, so
// thousands of messages add no further file to the service.
ScaleMedia storeScaleMedia(Service& service, int owner) {
    const SeedPicture picture = paintSeedPicture(640, 427, 160);
    ScaleMedia media;
    auto* file = media.photo.mutable_file();
    file->set_file_id(service.storeFile(owner, wire::FILE_TYPE_IMAGE, picture.bytes).toStdString());
    file->set_size(picture.bytes.size());
    file->set_checksum(
        QCryptographicHash::hash(picture.bytes, QCryptographicHash::Md5).toStdString());
    file->set_name("photo.jpg");
    media.photo.set_width(picture.width);
    media.photo.set_height(picture.height);
    media.photo.set_file_type("image/jpeg");
    media.thumbnail = picture.thumbnail;
    // Copied only after the photo record is complete, so both share file id, size and checksum and
    // differ just in the name.
    media.document = media.photo;
    media.document.mutable_file()->set_name("scan.jpg");
    return media;
}

// The second chance is drawn only when the first one fails; what is left, by far the larger part,
// becomes text in the dialog's language.
QByteArray scaleContent(Chatter& chatter, const ScaleMedia& media, bool chinese) {
    wire::Content content;
    if (chatter.chance(2)) {
        auto* image = content.mutable_image();
        *image->mutable_file() = media.photo;
        image->mutable_thumbnail()->set_thumb_data(media.thumbnail.toStdString());
    } else if (chatter.chance(1)) {
        *content.mutable_file()->mutable_file() = media.document;
    } else {
        content.mutable_text()->set_text(chatter.line(chinese).toStdString());
    }
    const std::string bytes = content.SerializeAsString();
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

// "alice:500x200" gives user "alice", 500 dialogs and 200 messages in each. The digit limits keep
// both numbers within an int (at most 999999 and 9999999), and the user part cannot contain a
// colon.
std::optional<ScaleSpec> ScaleSpec::parse(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^([^:]+):(\\d{1,6})x(\\d{1,7})$"));
    const auto match = form.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return ScaleSpec{match.captured(1), match.captured(2).toInt(), match.captured(3).toInt()};
}

void generateScaleWorld(Service& service, const ScaleSpec& spec) {
    const int user = service.uidOf(spec.user);
    // Zero means that no such user exists. The check comes before the picture and the peers are
    // stored, so a mistyped name leaves the service as it was.
    if (user == 0) {
        throw std::runtime_error("--scale: unknown user " + spec.user.toStdString());
    }
    Chatter chatter(500);
    const ScaleMedia media = storeScaleMedia(service, user);
    // Rounds down: 500 dialogs give 350 direct ones and 150 groups, while a single dialog gives 0
    // direct ones and so becomes a group.
    const int directCount = spec.dialogs * 7 / 10;
    std::vector<int> peers;
    // At least 30 peers, so that groups have people to draw from even when there are few direct
    // dialogs. The pool is also never smaller than directCount, which keeps peers[d] below in
    // range.
    for (int i = 1; i <= std::max(directCount, 30); ++i) {
        Service::NewUser peer;
        peer.username = QStringLiteral("scale%1").arg(i, 4, 10, QLatin1Char('0'));
        peer.password = QStringLiteral("scale1234");
        peer.nickname = scalePeerName(chatter, i);
        // A peer left from an earlier run is reused. Its nickname was drawn above all the same, so
        // the later draws do not depend on which peers already exist.
        if (service.uidOf(peer.username) == 0) {
            peers.push_back(service.createUser(peer));
        } else {
            peers.push_back(service.uidOf(peer.username));
        }
    }

    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    for (int d = 0; d < spec.dialogs; ++d) {
        QString dialogId;
        std::vector<int> speakers{user};
        if (d < directCount) {
            const int peer = peers[static_cast<std::size_t>(d)];
            service.makeDirectDialog(user, peer);
            dialogId = service.directDialogId(user, peer);
            speakers.push_back(peer);
        } else {
            const int size = chatter.between(3, 30);
            std::vector<int> members;
            for (int m = 0; m < size; ++m) {
                members.push_back(peers[static_cast<std::size_t>(
                    chatter.between(0, static_cast<int>(peers.size()) - 1))]);
            }
            // The user goes last on purpose: the front is then a drawn peer, who becomes the
            // owner, and the speakers can take everyone but the last element without counting the
            // user twice.
            members.push_back(user);
            const int owner = members.front();
            const int gid = service.createGroup(
                owner, QStringLiteral("Group %1 · 群组 %1").arg(d - directCount + 1), members, {},
                QString());
            dialogId = Service::groupDialogId(gid);
            speakers.insert(speakers.end(), members.begin(), members.end() - 1);
        }
        // Each dialog's history ends somewhere in the three months, the newest dialogs today.
        const std::int64_t end = now - static_cast<std::int64_t>(d) * kScaleSpanMs / spec.dialogs;
        const bool chinese = d % 2 == 0;
        std::vector<Service::HistoryEntry> entries;
        entries.reserve(static_cast<std::size_t>(spec.messages));
        // Starts 7 minutes per message before the end, close to the middle of the gaps drawn below
        // (20 s to 14 min, so 430 s). With 200 messages that is 84,000 s back, and the history
        // finishes near `end`.
        std::int64_t at = end - static_cast<std::int64_t>(spec.messages) * 7 * 60 * 1000;
        for (int i = 0; i < spec.messages; ++i) {
            at += chatter.between(20, 14 * 60) * 1000LL;
            Service::HistoryEntry entry;
            entry.sender = speakers[static_cast<std::size_t>(
                chatter.between(0, static_cast<int>(speakers.size()) - 1))];
            // The gaps can add up to more than planned and carry a recent dialog beyond the
            // present; such messages are held at one second ago.
            entry.timestamp = std::min(at, now - 1000);
            entry.content = scaleContent(chatter, media, chinese);
            // From the fifth entry on, there are at least four before it, so going back 1 to 3
            // stays inside this batch.
            if (i > 3 && chatter.chance(5)) {
                entry.repliedMessageId = -chatter.between(1, 3); // relative, resolved below
            }
            entries.push_back(std::move(entry));
        }
        // Replies can be resolved only now, counting on the appended entries taking consecutive
        // ids after the last one. With last id 1, `first` is 2, and entry 10 marked -3 replies to
        // 2 + 10 - 3 = 9, which is entry 7.
        const int first = service.lastMessageIdOf(dialogId) + 1;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].repliedMessageId < 0) {
                entries[i].repliedMessageId =
                    first + static_cast<int>(i) + entries[i].repliedMessageId;
            }
        }
        if (d >= directCount) {
            // The group began just before its history.
            service.setMessageTime(dialogId, 1, entries.front().timestamp - 60 * 1000);
        }
        const int unread = chatter.chance(20) ? chatter.between(1, 30) : 0;
        service.appendHistory(dialogId, entries, unread);
    }
}

} // namespace gwsim
