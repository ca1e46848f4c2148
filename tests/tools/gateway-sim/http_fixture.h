/*
 * Runs HTTP tests against a live simulator by turning its file instructions into PUT requests. A
 * test calls `startHttpSim` first, because the helpers that send commands do so through `ann`,
 * which is null until then. An upload asks for instructions for a given size, cuts the bytes into
 * the ranges the instructions name, PUTs those pieces and then completes the file by its id.
 * `uploadedFile` walks that whole path, while the smaller helpers let a test stop or go wrong at
 * one step.
 */
#pragma once

#include "tests/tools/gateway-sim/http_clients.h"
#include "tests/tools/gateway-sim/sim_fixture.h"

#include <QRandomGenerator>
#include <QUrl>

#include <string>
#include <vector>

namespace gwsim::test {

namespace filecmd {
inline constexpr std::uint16_t upload = 121, download = 122, complete = 123, duplicate = 124;
} // namespace filecmd

// The simulator with small upload parts and plain file URLs, and Ann signed in to ask for file
// instructions.
class HttpSimTest : public SimTest {
protected:
    // 65536 bytes, so a test body can span parts without growing large.
    static constexpr qint64 kPartSize = 64 * 1024;

    static GatewaySim::Options httpOptions() {
        GatewaySim::Options options = SimTest::options();
        options.uploadPartSize = kPartSize;
        options.plainFileUrls = true;
        return options;
    }
    // The simulator must run before ann can sign in. A test that needs other settings changes a
    // copy of `httpOptions()` and passes it in.
    void startHttpSim(GatewaySim::Options options = httpOptions()) {
        startSim(std::move(options));
        ann = signedIn(QStringLiteral("ann"));
    }

    // Announces just the type and the size; the content follows later in the PUTs.
    wire::UploadFilesRespUploadFileResp instructions(qint64 size) {
        wire::UploadFilesReq request;
        auto* file = request.add_reqs();
        file->set_type(wire::FILE_TYPE_DOCUMENT);
        file->set_file_size(size);
        const auto response = ann->ok<wire::UploadFilesResp>(filecmd::upload, request);
        // One file was asked for, so one answer is due; `resps(0)` below relies on it.
        if (response.resps_size() != 1) {
            throw std::runtime_error("uploadFiles answered no file");
        }
        return response.resps(0);
    }
    // Returns the status instead of throwing as `ok` does, so a test can also expect a refusal; 0
    // means accepted.
    std::uint16_t complete(const std::string& fileId) {
        wire::CompleteFileReq request;
        request.set_file_id(fileId);
        return ann->call(filecmd::complete, request).code;
    }
    wire::DownloadFilesRespDownloadFileResp downloadAnswer(const std::string& fileId) {
        wire::DownloadFilesReq request;
        request.add_file_ids(fileId);
        return ann->ok<wire::DownloadFilesResp>(filecmd::download, request).resps(0);
    }

    // The PUTs of `bytes` as the instructions say.
    static std::vector<QtHttp::Put> putsFor(const wire::UploadFilesRespUploadFileResp& file,
                                            const QByteArray& bytes) {
        std::vector<QtHttp::Put> puts;
        for (const auto& part : file.parts()) {
            QtHttp::Put put;
            put.url = QUrl(QString::fromStdString(part.url()));
            for (const auto& [name, value] : part.headers()) {
                put.headers.append(
                    {QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
            }
            // The server's instructions decide the cut: a part with pos 65536 and size 100 takes
            // bytes 65536 to 65635.
            put.body = bytes.mid(part.pos(), part.size());
            puts.push_back(std::move(put));
        }
        return puts;
    }

    // Uploads `bytes` whole over plain sockets and completes the file; returns its id.
    std::string uploadedFile(const QByteArray& bytes) {
        const auto file = instructions(bytes.size());
        for (const QtHttp::Put& put : putsFor(file, bytes)) {
            const RawResponse answer = RawHttp::plain(put.url.port())
                                           ->request("PUT", target(put.url), put.headers, put.body);
            if (answer.status != 200) {
                throw std::runtime_error("PUT answered " + std::to_string(answer.status));
            }
        }
        // Comes after the loop, so by now every PUT has been answered with 200.
        if (complete(file.file_id()) != 0) {
            throw std::runtime_error("completeFile refused");
        }
        return file.file_id();
    }

    // Path and query of a URL, as a request line carries them.
    static QByteArray target(const QUrl& url) {
        // Keeps the percent-encoding, so the server sees the path and query as they stood in the
        // instructions, such as `/f/1?k=2`.
        return url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    }
    static QByteArray target(const std::string& url) {
        return target(QUrl(QString::fromStdString(url)));
    }

    static QByteArray randomBytes(qsizetype size) {
        // Left unfilled because the loop writes each byte.
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& byte : bytes) {
            // The bound is exclusive, giving 0 to 255. The content differs from run to run, so
            // compare with the returned array, not with constants.
            byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
        }
        return bytes;
    }

    std::unique_ptr<RawClient> ann;
};

} // namespace gwsim::test
