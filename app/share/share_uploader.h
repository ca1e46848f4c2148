#pragma once

// Moves one shared file to the service: AES-256-CTR into a private staging copy, the parts the
// service names streamed from it one after another, the MD5 of the plain file, then the
// confirmation. No resumption and no database rows: a failed upload is started over.

#include "shared/proto/messages/file_service.h"
#include "vexo/src/crypto/x_crypto.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tovik {

class HttpClient;
class TovikClient;

// An upload that met the cancelled flag.
class ShareUploadCancelled final : public std::runtime_error {
public:
    ShareUploadCancelled() : std::runtime_error("ShareUploadCancelled") {}
};

struct ShareUploadResult {
    QByteArray checksum; // MD5 of the plain file
    QString fileId;      // "" when the service named none
    std::int64_t size = 0;
};

// Upload progress: bytes sent so far (never above the total) and the plain size.
using ShareProgress = std::function<void(std::int64_t sent, std::int64_t total)>;

class ShareUploads {
public:
    virtual ~ShareUploads() = default;

    virtual QCoro::Task<ShareUploadResult> upload(QByteArray key, QByteArray iv, QString path,
                                                  proto::FileType type,
                                                  ShareProgress onProgress = {}) = 0;
    // The upload under way fails at its next check; so does every later one. Its encrypted
    // copy goes at once: the share may end before the upload gets to clean up after itself.
    virtual void cancel() = 0;
    virtual void close() = 0;
};

class ShareUploader final : public ShareUploads {
public:
    static constexpr std::int64_t kWindow = 4'194'304;

    // `stagingFolder` is the private folder that takes the encrypted copies.
    ShareUploader(TovikClient& client, std::unique_ptr<HttpClient> http, QString stagingFolder,
                  vexo::XCrypto crypto);
    ~ShareUploader() override;

    QCoro::Task<ShareUploadResult> upload(QByteArray key, QByteArray iv, QString path,
                                          proto::FileType type,
                                          ShareProgress onProgress = {}) override;
    void cancel() override;
    void close() override;

    // The windows a file of `size` bytes is encrypted in, as (offset, length).
    static std::vector<std::pair<std::int64_t, std::int64_t>> windowsOf(std::int64_t size);

private:
    QCoro::Task<ShareUploadResult> run(QByteArray key, QByteArray iv, QString path,
                                       proto::FileType type, QString staging,
                                       ShareProgress onProgress);
    QCoro::Task<void> encryptToStaging(const QByteArray& key, const QByteArray& iv,
                                       const QString& path, std::int64_t size,
                                       const QString& staging);
    QCoro::Task<int> streamPut(proto::UploadFilesRespPartHttpInstruction part, QString staging,
                               std::function<void(std::int64_t)> onChunk);
    void throwIfCancelled() const;
    void removeStaging();

    TovikClient& _client;
    std::unique_ptr<HttpClient> _http;
    QString _stagingFolder;
    vexo::XCrypto _crypto;
    bool _cancelled = false;
    // The encrypted copies of the uploads under way.
    QSet<QString> _staging;
};

} // namespace tovik
