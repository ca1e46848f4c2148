#pragma once

// The stored rows of the outgoing queue and of resumable uploads, as far as the account database
// reads and writes them. The queue and the upload drive build on these records.

#include "vexo/src/media/video_edit_values.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <set>

namespace tovik {

// Stored by ordinal in pending_messages.state.
enum class PendingSendState {
    CollectingInfo = 0,
    WaitingForUploadToStart = 1,
    Uploading = 2,
    WaitingToBeSent = 3,
    Sending = 4,
    FailedSend = 5,
    WaitingForNetwork = 6,
};

// Stored by index in pending_messages.message_type.
enum class PendingMessageType { text = 0, forward = 1, image = 2, file = 3, video = 4 };

// What a queued photo, video or document is made from, kept with its row until its upload row
// exists, so that the send can be made again after a restart: the file (a capture, a drop, a
// file of the user's own), whether it is a copy the program made, its bookmark, and the edits of
// a video still to be exported.
struct PendingSource {
    QString path;
    bool isTemporaryCopy = false;
    std::optional<QByteArray> bookmark;
    std::optional<vexo::VideoEditValues> videoEdit;

    // The files the send still reads: the source, and a video's drawing.
    QStringList files() const;

    friend bool operator==(const PendingSource&, const PendingSource&) = default;
};

// One queued outgoing message, one row of pending_messages.
struct PendingMessage {
    QString dialogId;
    QString clientMessageId;
    PendingMessageType type = PendingMessageType::text;
    QByteArray content; // the encoded protocol Content as it will be sent
    std::optional<QString> uploadId;
    std::int64_t createdAt = 0; // milliseconds since the epoch
    std::optional<PendingSendState> state;
    std::int64_t enqueueSeq = 0;
    std::optional<QByteArray> poster;
    // Photos, videos and documents until their upload row exists; none for the rest.
    std::optional<PendingSource> source;

    friend bool operator==(const PendingMessage&, const PendingMessage&) = default;
};

// One resumable upload, one row of pending_uploads.
struct PendingUpload {
    QString uploadId;
    QString localPath;
    std::optional<QByteArray> bookmark;
    QString fileType; // the name of the protocol FileType
    std::int64_t fileSize = 0;
    QByteArray key; // empty: sent without encryption
    QByteArray iv;
    QString name;
    std::optional<QString> fileId;
    std::optional<QDateTime> urlsIssuedAt;
    std::optional<std::set<std::int64_t>> missingChunks;
    bool uploadDone = false;
    bool isTemporaryCopy = false;
    std::optional<QByteArray> checksum;

    friend bool operator==(const PendingUpload&, const PendingUpload&) = default;
};

} // namespace tovik
