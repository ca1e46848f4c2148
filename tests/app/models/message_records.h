/*
 * Builds small wire records for tests from the inside out: text and its entities go into a content
 * record, file info goes into a media file, and a message takes a finished content record and
 * stores it as serialized bytes. Optional fields are set only when the caller passes a non-empty
 * or non-zero value, so a default argument leaves the field as the record was constructed.
 */
#pragma once

#include "shared/proto/messages/common_data.h"
#include "shared/proto/messages/message_content.h"

#include <QString>

#include <cstdint>

// Wire records as tests need them.
namespace tovik::test {

inline proto::Text wireText(const QString& text, std::vector<proto::TextEntity> entities = {}) {
    proto::Text out;
    out.setText(text);
    if (!entities.empty()) {
        out.setEntities(std::move(entities));
    }
    return out;
}

inline proto::TextEntity boldEntity(std::int32_t offset, std::int32_t length) {
    proto::TextEntity out;
    out.setOffset(offset);
    out.setLength(length);
    out.setEntity(proto::TextEntityEntityDecoration{proto::TextEntityDecoration::bold});
    return out;
}

inline proto::Content textContent(const QString& text,
                                  std::vector<proto::TextEntity> entities = {}) {
    return proto::Content({proto::ContentContentText{wireText(text, std::move(entities))}});
}

inline proto::FileInfo fileInfo(const QString& fileId, const QString& name = {},
                                std::int64_t size = 0) {
    proto::FileInfo out;
    out.setFileId(fileId);
    if (!name.isEmpty()) {
        out.setName(name);
    }
    if (size != 0) {
        out.setSize(size);
    }
    // Filler of fixed lengths, the same for each record built here, so two files differ by their
    // id, name or size and not by these bytes.
    out.setKey(QByteArray(32, 'k'));
    out.setIv(QByteArray(16, 'i'));
    out.setChecksum(QByteArray(16, 'c'));
    return out;
}

inline proto::MediaFile mediaFile(const proto::FileInfo& file, std::int32_t width = 0,
                                  std::int32_t height = 0, const QString& fileType = {}) {
    proto::MediaFile out;
    out.setFile(file);
    // The width decides for both sides: a height passed along with width 0 is dropped.
    if (width != 0) {
        out.setWidth(width);
        out.setHeight(height);
    }
    if (!fileType.isEmpty()) {
        out.setFileType(fileType);
    }
    return out;
}

inline proto::Message message(std::int32_t id, std::int32_t sender, const proto::Content& content,
                              proto::MessageType type = proto::MessageType::normal) {
    proto::Message out;
    out.setDialogId(QStringLiteral("G-3"));
    out.setMessageId(id);
    out.setSenderUid(sender);
    out.setType(type);
    // Adding the id makes a higher id also a later message: id 5 gives 1700000000005.
    out.setTimestamp(1'700'000'000'000 + id);
    out.setContent(content.toBytes());
    return out;
}

} // namespace tovik::test
