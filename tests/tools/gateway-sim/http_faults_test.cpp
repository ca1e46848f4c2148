// Faults of the file host as a plain HTTP client sees them: refusals, silence, torn, chunked and
// length-less answers, delays; armed per route, per file and per part.

#include "tests/tools/gateway-sim/http_fixture.h"

#include <QElapsedTimer>

namespace gwsim::test {
namespace {
namespace TOVIK_UNITY_ID {

using namespace std::chrono_literals;

// Stores one random file of three full parts and 17 more bytes before each test, so downloads are
// compared with known content and the size is not a multiple of the part size.
class HttpFaultsTest : public HttpSimTest {
protected:
    void SetUp() override {
        startHttpSim();
        bytes = randomBytes(3 * kPartSize + 17);
        fileId = uploadedFile(bytes);
    }

    // Asks for a download URL and opens a new connection per call, so a close or a stall caused by
    // one fault cannot affect the next download.
    RawResponse download(int timeoutMs = 5000) {
        return RawHttp::plain(sim->httpPort())
            ->request("GET", target(downloadAnswer(fileId).url()), {}, {}, timeoutMs);
    }

    QByteArray bytes;
    std::string fileId;
};

TEST_F(HttpFaultsTest, EveryDownloadFaultAsTheWireShowsIt) {
    struct Mode {
        const char* name;
        HttpFault fault;
        std::function<void(const RawResponse&, const QByteArray&)> check;
    };
    // Builds the check for a refusal: the given status, a complete answer, and a body that is not
    // the stored file.
    const auto refusedWith = [](int status) {
        return [status](const RawResponse& got, const QByteArray& stored) {
            EXPECT_EQ(got.status, status);
            EXPECT_TRUE(got.bodyComplete);
            EXPECT_NE(got.body, stored);
        };
    };
    const Mode modes[] = {
        {"403", {.status = 403}, refusedWith(403)},
        {"404", {.status = 404}, refusedWith(404)},
        {"500", {.status = 500}, refusedWith(500)},
        {"stall",
         {.stall = true},
         [](const RawResponse& got, const QByteArray&) {
             EXPECT_TRUE(got.raw.isEmpty());
             EXPECT_FALSE(got.closedByServer);
         }},
        {"close mid-body",
         {.closeMidBody = true},
         [](const RawResponse& got, const QByteArray& stored) {
             EXPECT_EQ(got.status, 200);
             // The head announces the full size although half the body follows; that gap is what
             // lets a client notice the cut.
             EXPECT_EQ(got.headers.value("content-length"), QByteArray::number(stored.size()));
             EXPECT_EQ(got.body, stored.left(stored.size() / 2));
             EXPECT_FALSE(got.bodyComplete);
             EXPECT_TRUE(got.closedByServer);
         }},
        {"chunked",
         {.chunked = true},
         [](const RawResponse& got, const QByteArray& stored) {
             EXPECT_EQ(got.status, 200);
             EXPECT_FALSE(got.has("content-length"));
             EXPECT_EQ(got.headers.value("transfer-encoding"), "chunked");
             // Chunk sizes are written in hexadecimal: 10000 is 65536 bytes. The pattern also
             // finds the first chunk, because the blank line after the head ends in the CRLF it
             // starts with.
             EXPECT_GT(got.raw.count("\r\n10000\r\n"), 1) << "several chunks of 64 KiB";
             EXPECT_EQ(got.body, stored);
             EXPECT_TRUE(got.bodyComplete);
             EXPECT_FALSE(got.closedByServer) << "a chunked answer keeps the connection";
         }},
        {"no content length",
         {.noContentLength = true},
         [](const RawResponse& got, const QByteArray& stored) {
             EXPECT_EQ(got.status, 200);
             EXPECT_FALSE(got.has("content-length"));
             EXPECT_FALSE(got.has("transfer-encoding"));
             EXPECT_EQ(got.body, stored);
             EXPECT_TRUE(got.closedByServer);
         }},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        sim->httpFaults().script({.route = HttpRoute::download}, mode.fault);
        // A stalled answer would use up the whole read timeout, so that mode waits 300 ms. The
        // read then ends by time and not by a close, which is why closedByServer stays false.
        mode.check(download(mode.fault.stall ? 300 : 5000), bytes);
        // Used up: the next download is whole again.
        const RawResponse whole = download();
        EXPECT_EQ(whole.status, 200);
        EXPECT_EQ(whole.body, bytes);
    }
}

TEST_F(HttpFaultsTest, ApplicationClientSeesTornAndChunkedDownloads) {
    const QUrl url(QString::fromStdString(downloadAnswer(fileId).url()));
    // Faults stay armed for every request: QNetworkAccessManager may quietly send a GET again
    // after an early close.
    sim->httpFaults().script({.route = HttpRoute::download}, {.closeMidBody = true, .times = 0});
    {
        // The inner scope destroys this client and its connections before the chunked download,
        // which uses a new one.
        QtHttp http;
        const QtHttp::Reply torn = http.get(url);
        // Qt 6.4 sometimes reports a cut body as success: a client must compare what it got with
        // the Content-Length itself.
        EXPECT_TRUE(torn.error != QNetworkReply::NoError || torn.body.size() < bytes.size());
        EXPECT_EQ(torn.contentLength, QByteArray::number(bytes.size()));
    }
    // With times = 0 the closeMidBody fault would stay armed, so it is cleared before the chunked
    // one is scripted.
    sim->httpFaults().clear();
    sim->httpFaults().script({.route = HttpRoute::download}, {.chunked = true, .times = 0});
    QtHttp http;
    const QtHttp::Reply chunked = http.get(url);
    EXPECT_EQ(chunked.error, QNetworkReply::NoError);
    EXPECT_TRUE(chunked.contentLength.isEmpty());
    EXPECT_EQ(chunked.body, bytes);
}

TEST_F(HttpFaultsTest, DelayHoldsTheAnswer) {
    sim->httpFaults().script({.route = HttpRoute::download}, {.delay = 300ms});
    QElapsedTimer timer;
    timer.start();
    const RawResponse got = download();
    // Just a lower bound is checked, since connecting and transferring add time of their own; the
    // body must still arrive whole.
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_EQ(got.body, bytes);
}

TEST_F(HttpFaultsTest, FaultsAimAtOneFileOrOnePart) {
    const QByteArray other = randomBytes(100);
    const std::string otherId = uploadedFile(other);
    sim->httpFaults().script(
        {.route = HttpRoute::download, .fileId = QString::fromStdString(otherId)},
        {.status = 404, .times = 0});
    // The fault is armed at this moment but names the other file, so the fixture's own file
    // downloads normally.
    EXPECT_EQ(download().status, 200);
    const auto otherGet = [&] {
        return RawHttp::plain(sim->httpPort())
            ->request("GET", target(downloadAnswer(otherId).url()));
    };
    EXPECT_EQ(otherGet().status, 404);
    EXPECT_EQ(otherGet().status, 404) << "times = 0 keeps it armed";
    sim->httpFaults().clear();
    EXPECT_EQ(otherGet().status, 200);

    // One upload, faults on its parts 1 and 2 only.
    const QByteArray upload = randomBytes(3 * kPartSize);
    const auto file = instructions(upload.size());
    const QString id = QString::fromStdString(file.file_id());
    sim->httpFaults().script({.route = HttpRoute::upload, .fileId = id, .part = 1},
                             {.stall = true});
    sim->httpFaults().script({.route = HttpRoute::upload, .fileId = id, .part = 2},
                             {.status = 500});
    const auto puts = putsFor(file, upload);
    // Sends one part on a new connection. The part number is the index into `puts`, and the caller
    // sets the timeout to keep the wait on the stalled part short.
    const auto put = [&](int part, int timeoutMs) {
        return RawHttp::plain(sim->httpPort())
            ->request("PUT", target(puts[part].url), puts[part].headers, puts[part].body,
                      timeoutMs);
    };
    EXPECT_EQ(put(0, 5000).status, 200);
    EXPECT_FALSE(put(1, 300).headComplete) << "stalled";
    EXPECT_EQ(put(2, 5000).status, 500);
    // The stalled part was stored (only its answer was lost); the refused one was not.
    const QByteArray stored = *sim->storedFile(id);
    EXPECT_EQ(stored.left(2 * kPartSize), upload.left(2 * kPartSize));
    // The refused third part reads back as zero bytes: the stored file already has its full length
    // before the part has arrived.
    EXPECT_EQ(stored.mid(2 * kPartSize), QByteArray(kPartSize, 0));
    // Completing fails while a part is missing, and the upload survives it: the part is sent again
    // and the same file id then completes.
    EXPECT_EQ(complete(file.file_id()), 400);
    EXPECT_EQ(put(2, 5000).status, 200);
    EXPECT_EQ(complete(file.file_id()), 0);
    // Part 1 counts once although its client got no answer, and part 2 counts twice because the
    // refused attempt is included.
    EXPECT_EQ(sim->putCount(id, 1), 1);
    EXPECT_EQ(sim->putCount(id, 2), 2);
}

TEST_F(HttpFaultsTest, UploadAnswersTakeEveryShape) {
    const QByteArray upload = randomBytes(kPartSize);
    const auto file = instructions(upload.size());
    const auto put = putsFor(file, upload).front();
    // Sends the same single part again on a new connection, so just the shape of the answer
    // differs between the three attempts.
    const auto send = [&] {
        return RawHttp::plain(sim->httpPort())
            ->request("PUT", target(put.url), put.headers, put.body);
    };
    sim->httpFaults().script({.route = HttpRoute::upload}, {.chunked = true});
    const RawResponse chunked = send();
    EXPECT_EQ(chunked.status, 200);
    EXPECT_EQ(chunked.headers.value("transfer-encoding"), "chunked");
    sim->httpFaults().script({.route = HttpRoute::upload}, {.noContentLength = true});
    const RawResponse unbounded = send();
    EXPECT_EQ(unbounded.status, 200);
    EXPECT_TRUE(unbounded.closedByServer);
    sim->httpFaults().script({.route = HttpRoute::upload}, {.closeMidBody = true});
    const RawResponse torn = send();
    // The status line and head still arrive when the body is cut, so a 200 alone does not show
    // that the answer is whole.
    EXPECT_EQ(torn.status, 200);
    EXPECT_FALSE(torn.bodyComplete);
    EXPECT_TRUE(torn.closedByServer);
    // Each of the three PUTs reached the file host whatever its answer looked like, and sending
    // one part repeatedly does not keep the upload from completing.
    EXPECT_EQ(sim->putCount(QString::fromStdString(file.file_id()), 0), 3);
    EXPECT_EQ(complete(file.file_id()), 0);
}

} // namespace TOVIK_UNITY_ID
} // namespace
} // namespace gwsim::test
