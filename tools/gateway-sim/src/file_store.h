#pragma once

#include "tools/gateway-sim/src/database.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace gwsim {

struct FileStoreSettings {
    // Folder that keeps the uploaded bytes, one file per upload.
    QString folder;
    // Bytes per upload part (the last part takes the rest).
    std::int64_t partSize = 4LL * 1024 * 1024;
    // How long a handed-out URL stays usable.
    std::chrono::seconds urlLifetime{168 * 3600};
};

// The file host's side of the state: which parts an upload has and which arrived, the bytes on
// disk, and the URLs handed out (each carries a random token that the host checks, as a
// pre-signed URL would carry its signature). Lives on the simulator's thread.
class FileStore {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    struct PartInstruction {
        QString url;
        Headers headers;
        std::int64_t pos = 0;
        std::int64_t size = 0;
    };

    // What the host may do with a request for a URL.
    enum class Access { granted, forbidden, notFound };

    struct Part {
        std::int64_t pos = 0;
        std::int64_t size = 0;
    };

    struct Download {
        QString path;
        std::int64_t size = 0;
    };

    FileStore(Database& db, FileStoreSettings settings);

    // Where the URLs point: scheme, host, port and the path prefix, e.g.
    // "https://127.0.0.1:40000/files". Set once the listeners are open.
    void setBaseUrl(const QString& baseUrl) { _baseUrl = baseUrl; }
    const QString& baseUrl() const { return _baseUrl; }

    // ---- for the gateway's file commands ----
    // Cuts a new upload of `size` bytes into parts and hands out one PUT URL per part. An empty
    // file has no parts.
    std::vector<PartInstruction> planUpload(const QString& fileId, std::int64_t size);
    bool allPartsArrived(const QString& fileId);
    QString downloadUrl(const QString& fileId);
    // `copy` shares the bytes of `original`.
    void duplicate(const QString& original, const QString& copy);

    // ---- for the host ----
    Access checkUpload(const QString& token, const QString& fileId, int part, Part* found);
    // Writes the bytes of one part (their length is the part's size).
    void storePart(const QString& fileId, int part, const QByteArray& bytes);
    // Only a file whose upload was completed can be downloaded.
    Access checkDownload(const QString& token, const QString& fileId, Download* found);

    // ---- for tests ----
    // Every URL handed out so far is refused from now on.
    void expireUrls();
    // The bytes kept for `fileId` (holes of missing parts read as zeros); nothing when unknown.
    std::optional<QByteArray> storedBytes(const QString& fileId);
    // The headers every part PUT must carry as they were handed out.
    static const Headers& partHeaders();

private:
    QString issueToken(const QString& fileId, int part);
    Access checkToken(const QString& token, const QString& fileId, int part);
    QString blobPath(const QString& fileId);

    Database& _db;
    FileStoreSettings _settings;
    QString _baseUrl;
};

} // namespace gwsim
