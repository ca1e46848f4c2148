#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace tovik {

// Where an upload stands. `needsUploadFiles` is also the value of an idle or failed upload.
enum class UploadPhase { preparing, needsUploadFiles, needsChunks, done };

// "UploadPhase.preparing", ...
QString toString(UploadPhase phase);

struct UploadProgress {
    UploadPhase phase = UploadPhase::needsUploadFiles;
    std::int64_t done = 0;  // bytes
    std::int64_t total = 0; // bytes

    friend bool operator==(const UploadProgress&, const UploadProgress&) = default;
};

// What a finished drive answers: the uploaded file and the MD5 of its plain bytes (empty for a
// file sent without encryption).
struct UploadResult {
    QByteArray checksum;
    QString fileId;

    friend bool operator==(const UploadResult&, const UploadResult&) = default;
};

// What `uploadBytes` answers: the result and the key material it made.
struct UploadBytesResult {
    QByteArray checksum;
    QString fileId;
    QByteArray iv;
    QByteArray key;
};

} // namespace tovik
