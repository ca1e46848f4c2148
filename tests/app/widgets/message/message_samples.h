/*
 * Builds message objects with fixed ids, names and times, so that callers can compare results with
 * known values. The larger samples are put together from the smaller ones: a message or a reply
 * takes its sender from sampleMember() and its text from sampleRich().
 */
#pragma once

#include "app/models/message.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

// Messages for the message-view tests, the kit gallery and the benchmarks.
namespace tovik::test {

inline constexpr std::int64_t kSampleOwnUid = 7;
inline constexpr std::int64_t kSamplePeerUid = 9;

inline std::shared_ptr<Member> sampleMember(std::int64_t uid, const QString& name,
                                            MemberOptions options = {}) {
    return std::make_shared<Member>(uid, name, std::move(options));
}

// The time is local, so the hour and minute read the same in every time zone while the stored
// milliseconds differ. An edited stamp is one minute, 60,000 ms, later than the sending time.
inline MessageStamp sampleStamp(int hour = 9, int minute = 5, bool edited = false) {
    const auto at = QDateTime(QDate(2026, 3, 7), QTime(hour, minute)).toMSecsSinceEpoch();
    return MessageStamp{at, edited ? std::optional<std::int64_t>(at + 60'000) : std::nullopt,
                        false};
}

// A text whose links are the given matches (none are looked for).
inline Rich sampleRich(const QString& text, QList<UrlMatch> links = {},
                       TextSpanEntities entities = {}) {
    return Rich(text, std::move(entities), std::move(links));
}

inline Message sampleMessage(std::int64_t senderUid, const QString& text,
                             QList<UrlMatch> links = {}) {
    Message message;
    message.id = 100;
    message.sender = sampleMember(senderUid, senderUid == kSampleOwnUid ? QStringLiteral("Me")
                                                                        : QStringLiteral("Lin"));
    // An empty text leaves the rich content unset rather than set to an empty text.
    if (!text.isEmpty()) {
        message.content.rich = sampleRich(text, std::move(links));
    }
    message.stamp = sampleStamp();
    return message;
}

inline Asset sampleAsset(AssetType type, int width = 0, int height = 0,
                         std::optional<QString> name = std::nullopt) {
    Asset asset;
    asset.type = type;
    asset.fileId = QStringLiteral("f1");
    // The height counts only together with a width: sizes 0 and 50 leave both unset.
    if (width > 0) {
        asset.width = width;
        asset.height = height;
    }
    asset.name = std::move(name);
    asset.size = 182'400;
    return asset;
}

inline MessageReply sampleReply(std::optional<std::int64_t> id, const QString& text) {
    MessageReply reply;
    reply.id = id;
    // Name and nickname differ so that a test can tell which of them is shown.
    reply.sender = sampleMember(kSamplePeerUid, QStringLiteral("Lin"),
                                {.nickname = QStringLiteral("Lin Wei")});
    reply.content.rich = sampleRich(text);
    return reply;
}

} // namespace tovik::test
