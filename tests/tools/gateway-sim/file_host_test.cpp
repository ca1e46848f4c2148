// The file host: uploads in parts through the instructions of uploadFiles, completion only once
// every part arrived, downloads of the stored bytes, the checks a pre-signed URL gets, and the
// count of PUTs in flight.

#include "tests/support/run_task.h"
#include "tests/tools/gateway-sim/http_fixture.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QUrlQuery>

#include <functional>
#include <mutex>

namespace gwsim::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;
using tovik::test::waitUntil;

// Takes files through the simulated file host: instructions announces a size and yields a file id
// with one URL per part, putsFor cuts the bytes to match, the PUTs deliver them, complete closes
// the upload and downloadAnswer hands out a URL to read it back. The order matters, since
// completion is refused while a part is missing and an uncompleted file is answered as deleted.
// Batches over HTTPS go through QtHttp, and statusesOf reduces their replies to a list that is
// compared whole. RawHttp speaks plain HTTP where a test needs exact control over a request. One
// test also captures the log through the globals below.
std::vector<int> statusesOf(const std::vector<QtHttp::Reply>& replies) {
    std::vector<int> statuses;
    for (const QtHttp::Reply& reply : replies) {
        statuses.push_back(reply.status);
    }
    return statuses;
}

// Guards both the pointer and the list it points to, since a Qt message handler can be called from
// several threads at once.
std::mutex logMutex;
QStringList* capturedLog = nullptr;

// Discards messages while no list is set. The mutex is not recursive, so nothing in here may log:
// the nested call would wait for a lock its own thread holds.
void capture(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::lock_guard lock(logMutex);
    if (capturedLog) {
        capturedLog->append(message);
    }
}

class FileHostTest : public HttpSimTest {};

TEST_F(FileHostTest, UploadStartsOverAfterA403AndDownloadsByteForByte) {
    auto options = httpOptions();
    options.plainFileUrls = false;
    startHttpSim(options);
    QtHttp http(sim->caCertificatePem());
    // Five full parts and a tail of 1234 bytes make six, the last one at index 5 and starting at 5
    // * kPartSize.
    const QByteArray bytes = randomBytes(5 * kPartSize + 1234);
    // Part 2 is refused once; every PUT is answered a little late, so parallel ones overlap.
    sim->httpFaults().script({.route = HttpRoute::upload, .part = 2}, {.status = 403});
    sim->httpFaults().script({.route = HttpRoute::upload}, {.delay = 150ms, .times = 0});

    const auto first = instructions(bytes.size());
    ASSERT_EQ(first.parts_size(), 6);
    EXPECT_EQ(first.parts(5).pos(), 5 * kPartSize);
    EXPECT_EQ(first.parts(5).size(), 1234);
    EXPECT_TRUE(
        QString::fromStdString(first.parts(0).url())
            .startsWith(
                QStringLiteral("https://127.0.0.1:%1/files/upload/").arg(sim->httpsPort())));
    // The statuses stand in part order, whichever PUT finishes first, so the refusal of part 2
    // shows at index 2.
    EXPECT_EQ(statusesOf(http.putAll(putsFor(first, bytes), 4)),
              (std::vector<int>{200, 200, 403, 200, 200, 200}));
    EXPECT_NE(complete(first.file_id()), 0) << "part 2 never arrived";

    // As the client does after a 403: new instructions, every part again.
    const auto second = instructions(bytes.size());
    // A new id means a new file: the five parts accepted under the first id do not count towards
    // it.
    EXPECT_NE(second.file_id(), first.file_id());
    EXPECT_EQ(statusesOf(http.putAll(putsFor(second, bytes), 4)), std::vector<int>(6, 200));
    EXPECT_EQ(complete(second.file_id()), 0);

    // The peak covers both batches. Each allows four PUTs at a time and has six to send, so the
    // delay lets it reach 4 but not pass it.
    EXPECT_EQ(sim->peakConcurrentPuts(), 4);
    // The refused PUT is counted as well, hence 1 although nothing was accepted.
    EXPECT_EQ(sim->putCount(QString::fromStdString(first.file_id()), 2), 1);
    EXPECT_EQ(sim->putCount(QString::fromStdString(second.file_id()), 2), 1);
    EXPECT_EQ(sim->storedFile(QString::fromStdString(second.file_id())), bytes);

    // The first upload was never completed, so the answer marks the file deleted.
    EXPECT_TRUE(downloadAnswer(first.file_id()).deleted());
    const auto download = downloadAnswer(second.file_id());
    ASSERT_FALSE(download.deleted());
    const QtHttp::Reply got = http.get(QUrl(QString::fromStdString(download.url())));
    EXPECT_EQ(got.error, QNetworkReply::NoError);
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.contentLength, QByteArray::number(bytes.size()));
    EXPECT_EQ(got.body, bytes);
}

TEST_F(FileHostTest, CompletionWaitsForEveryPart) {
    startHttpSim();
    const QByteArray bytes = randomBytes(3 * kPartSize);
    const auto file = instructions(bytes.size());
    ASSERT_EQ(file.parts_size(), 3);
    const auto puts = putsFor(file, bytes);
    // The gap is in the middle, so a check of only the first or last part, or of the highest one
    // received, would not notice it.
    for (const int part : {0, 2}) {
        EXPECT_EQ(RawHttp::plain(sim->httpPort())
                      ->request("PUT", target(puts[part].url), puts[part].headers, puts[part].body)
                      .status,
                  200);
    }
    // A refused completion is not final: the same id takes the missing part below and then
    // completes.
    EXPECT_EQ(complete(file.file_id()), 400);
    EXPECT_TRUE(downloadAnswer(file.file_id()).deleted());

    EXPECT_EQ(RawHttp::plain(sim->httpPort())
                  ->request("PUT", target(puts[1].url), puts[1].headers, puts[1].body)
                  .status,
              200);
    EXPECT_EQ(complete(file.file_id()), 0);
    const RawResponse got = RawHttp::plain(sim->httpPort())
                                ->request("GET", target(downloadAnswer(file.file_id()).url()));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, bytes);
}

TEST_F(FileHostTest, EmptyFileHasNoPartsAndDownloadsEmpty) {
    startHttpSim();
    const auto file = instructions(0);
    // With no parts there is nothing to wait for, so completion succeeds at once.
    EXPECT_EQ(file.parts_size(), 0);
    EXPECT_EQ(complete(file.file_id()), 0);
    const RawResponse got = RawHttp::plain(sim->httpPort())
                                ->request("GET", target(downloadAnswer(file.file_id()).url()));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.headers.value("content-length"), "0");
    EXPECT_TRUE(got.body.isEmpty());
}

TEST_F(FileHostTest, PartPutIsCheckedAgainstItsInstruction) {
    startHttpSim();
    const QByteArray bytes = randomBytes(2 * kPartSize);
    const auto file = instructions(bytes.size());
    const auto puts = putsFor(file, bytes);
    const QUrl url = puts[0].url;
    const QString ownToken = QUrlQuery(url).queryItemValue(QStringLiteral("token"));
    const QString otherToken = QUrlQuery(puts[1].url).queryItemValue(QStringLiteral("token"));
    // Swaps only the first character, so the length stays the same and the result is sure to
    // differ: "0a" becomes "1a" and "7f" becomes "0f".
    const QString alteredToken =
        (ownToken.startsWith(u'0') ? QStringLiteral("1") : QStringLiteral("0")) + ownToken.mid(1);
    const auto withQuery = [&](const QString& query) {
        QUrl changed = url;
        changed.setQuery(query);
        return target(changed);
    };
    // Keeps the query, so the file's own token travels with a foreign path.
    const auto withPath = [&](const QString& path) {
        QUrl changed = url;
        changed.setPath(path);
        return target(changed);
    };
    struct Case {
        const char* name;
        QByteArray method;
        QByteArray target;
        HeaderList headers;
        QByteArray body;
        int status;
    };
    // Each PUT case spoils one thing in an otherwise valid request. A token that does not fit the
    // path gives 403, while the right token with wrong headers or a wrong body gives 400.
    const Case cases[] = {
        {"token of another part", "PUT", withQuery(QStringLiteral("token=") + otherToken),
         puts[0].headers, puts[0].body, 403},
        {"no token", "PUT", withQuery({}), puts[0].headers, puts[0].body, 403},
        {"token altered", "PUT", withQuery(QStringLiteral("token=") + alteredToken),
         puts[0].headers, puts[0].body, 403},
        {"another file's path", "PUT",
         withPath(
             url.path().replace(QString::fromStdString(file.file_id()), QStringLiteral("abc123"))),
         puts[0].headers, puts[0].body, 403},
        {"header missing", "PUT", target(url), {}, puts[0].body, 400},
        {"header changed", "PUT", target(url), {{"Content-Type", "text/plain"}}, puts[0].body, 400},
        {"body one byte short", "PUT", target(url), puts[0].headers, puts[0].body.chopped(1), 400},
        {"GET of an upload URL", "GET", target(url), {}, {}, 405},
        {"unknown path", "GET", "/files/elsewhere", {}, {}, 404},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            RawHttp::plain(sim->httpPort())->request(c.method, c.target, c.headers, c.body).status,
            c.status);
    }
    // Nothing of that was stored.
    EXPECT_EQ(sim->storedFile(QString::fromStdString(file.file_id())), QByteArray(bytes.size(), 0));
    // The refusals did not use the URL up: the untouched request still works.
    EXPECT_EQ(RawHttp::plain(sim->httpPort())
                  ->request("PUT", target(url), puts[0].headers, puts[0].body)
                  .status,
              200);
}

TEST_F(FileHostTest, HandedOutUrlsExpire) {
    startHttpSim();
    const QByteArray bytes = randomBytes(1000);
    const std::string fileId = uploadedFile(bytes);
    // Requested before the expiry so that an upload URL is outstanding as well as a download URL.
    const auto pending = instructions(10);
    const QByteArray oldDownload = target(downloadAnswer(fileId).url());
    // Shows the URL working first, so the 403 for the same target below can only come from the
    // expiry.
    EXPECT_EQ(RawHttp::plain(sim->httpPort())->request("GET", oldDownload).status, 200);

    sim->expireFileUrls();
    EXPECT_EQ(RawHttp::plain(sim->httpPort())->request("GET", oldDownload).status, 403);
    const auto put = putsFor(pending, randomBytes(10)).front();
    EXPECT_EQ(RawHttp::plain(sim->httpPort())
                  ->request("PUT", target(put.url), put.headers, put.body)
                  .status,
              403);
    // A URL handed out afterwards works again.
    const RawResponse fresh =
        RawHttp::plain(sim->httpPort())->request("GET", target(downloadAnswer(fileId).url()));
    EXPECT_EQ(fresh.status, 200);
    // Only the URLs ran out; the stored file is still whole.
    EXPECT_EQ(fresh.body, bytes);
}

TEST_F(FileHostTest, UrlLifetimeIsAnOption) {
    auto options = httpOptions();
    // A lifetime of zero makes the URL stale as soon as it is handed out, so the test needs no
    // waiting.
    options.fileUrlLifetime = 0s;
    startHttpSim(options);
    const auto put = putsFor(instructions(10), randomBytes(10)).front();
    EXPECT_EQ(RawHttp::plain(sim->httpPort())
                  ->request("PUT", target(put.url), put.headers, put.body)
                  .status,
              403);
}

TEST_F(FileHostTest, DuplicateSharesTheStoredBytes) {
    startHttpSim();
    // Ten bytes over one part, so the copy has to cover a file that arrived in two pieces.
    const QByteArray bytes = randomBytes(kPartSize + 10);
    const std::string fileId = uploadedFile(bytes);
    wire::DuplicateFileReq request;
    request.add_file_ids(fileId);
    // An id the simulator does not know. It is left out of the answer and does not fail the
    // request for the known one.
    request.add_file_ids("0123abcd");
    const auto copies = ann->ok<wire::DuplicateFileResp>(filecmd::duplicate, request);
    ASSERT_EQ(copies.new_file_ids().size(), 1u) << "an unknown file has no copy";
    ASSERT_EQ(copies.new_file_ids().count(fileId), 1u);
    // The answer maps each old id to its new one.
    const std::string copy = copies.new_file_ids().at(fileId);
    const RawResponse got =
        RawHttp::plain(sim->httpPort())->request("GET", target(downloadAnswer(copy).url()));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, bytes);
}

TEST_F(FileHostTest, PutsCountAsInFlightFromTheirFirstByte) {
    startHttpSim();
    const QByteArray bytes = randomBytes(3 * kPartSize);
    const auto puts = putsFor(instructions(bytes.size()), bytes);
    std::vector<std::unique_ptr<RawHttp>> clients;
    for (const auto& put : puts) {
        clients.push_back(RawHttp::plain(sim->httpPort()));
        // The head announces the whole body but only 100 bytes follow, which keeps each PUT open
        // on a connection of its own.
        clients.back()->sendHead("PUT", target(put.url), "127.0.0.1", put.headers, put.body.size());
        clients.back()->sendBytes(put.body.left(100));
    }
    // Three bodies are on their way; none is answered yet.
    EXPECT_TRUE(waitUntil([&] { return sim->putsInFlight() == 3; }));
    for (std::size_t i = 0; i < puts.size(); ++i) {
        clients[i]->sendBytes(puts[i].body.mid(100));
        EXPECT_EQ(clients[i]->readResponse().status, 200);
    }
    EXPECT_TRUE(waitUntil([&] { return sim->putsInFlight() == 0; }));
    // The peak remembers the three that overlapped, although none is in flight any more.
    EXPECT_EQ(sim->peakConcurrentPuts(), 3);

    // A PUT that is never answered stays in flight until its client gives up.
    sim->httpFaults().script({.route = HttpRoute::upload}, {.stall = true});
    auto stalled = RawHttp::plain(sim->httpPort());
    // The stalled PUT gets no response, so the result is ignored; the request only has to reach
    // the server.
    stalled->request("PUT", target(puts[0].url), puts[0].headers, puts[0].body, 200);
    EXPECT_EQ(sim->putsInFlight(), 1);
    // Destroying the client closes its connection, which is what ends the stalled PUT.
    stalled.reset();
    EXPECT_TRUE(waitUntil([&] { return sim->putsInFlight() == 0; }));
}

TEST_F(FileHostTest, FullSizePartsOverHttps) {
    auto options = httpOptions();
    options.plainFileUrls = false;
    // Puts the simulator's default part size back in place of the one the fixture's options carry.
    options.uploadPartSize = GatewaySim::Options{}.uploadPartSize;
    startHttpSim(options);
    QtHttp http(sim->caCertificatePem());
    const QByteArray bytes = randomBytes(9 * 1024 * 1024);
    const auto file = instructions(bytes.size());
    // 9 MiB in parts of 4 MiB gives 4 + 4 + 1, so three parts, the second starting at 4 MiB.
    ASSERT_EQ(file.parts_size(), 3);
    EXPECT_EQ(file.parts(1).pos(), 4 * 1024 * 1024);
    EXPECT_EQ(statusesOf(http.putAll(putsFor(file, bytes), 4)), std::vector<int>(3, 200));
    EXPECT_EQ(complete(file.file_id()), 0);
    const QtHttp::Reply got =
        http.get(QUrl(QString::fromStdString(downloadAnswer(file.file_id()).url())));
    EXPECT_EQ(got.status, 200);
    EXPECT_EQ(got.body, bytes);
}

TEST_F(FileHostTest, LogNamesPathAndStatusButNeverTheUrlToken) {
    QStringList lines;
    {
        // The lock must be released before the simulator runs: capture takes the same mutex and
        // would block on its first message.
        std::lock_guard lock(logMutex);
        capturedLog = &lines;
    }
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    auto options = httpOptions();
    options.logRequests = true;
    startHttpSim(options);
    const std::string fileId = uploadedFile(randomBytes(100));
    const QString download = QString::fromStdString(downloadAnswer(fileId).url());
    RawHttp::plain(sim->httpPort())->request("GET", target(download.toStdString()));
    // Both go before the old handler returns, so lines logged during shutdown are captured too.
    ann.reset();
    sim.reset();
    qInstallMessageHandler(previous);
    // A capture call on another thread may still be finishing. Taking the lock waits for it, and
    // clearing the pointer keeps later calls away from the local list.
    std::lock_guard lock(logMutex);
    capturedLog = nullptr;

    const QString all = lines.join('\n');
    EXPECT_TRUE(all.contains(
        QStringLiteral("http PUT /files/upload/%1/0 -> 200").arg(QString::fromStdString(fileId))));
    EXPECT_TRUE(all.contains(
        QStringLiteral("http GET /files/download/%1 -> 200").arg(QString::fromStdString(fileId))));
    EXPECT_FALSE(all.contains(QStringLiteral("token")));
    // Looks for the value itself, which the check above would miss if it were logged without its
    // name.
    EXPECT_FALSE(all.contains(QUrlQuery(QUrl(download)).queryItemValue(QStringLiteral("token"))));
}

TEST_F(FileHostTest, ListensOnLoopbackOnly) {
    startHttpSim();
    for (const quint16 port : {sim->httpPort(), sim->httpsPort()}) {
        QTcpSocket socket;
        // The other tests reach the host at 127.0.0.1. A server bound to all addresses would
        // normally accept the IPv6 loopback too, so this connection has to fail.
        socket.connectToHost(QHostAddress::LocalHostIPv6, port);
        EXPECT_FALSE(socket.waitForConnected(1000));
    }
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace gwsim::test
