#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QNetworkReply>
#include <QPair>
#include <QString>
#include <QUrl>

#include <memory>
#include <vector>

class QNetworkAccessManager;
class QTcpSocket;

namespace gwsim::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One answer as it came over the wire.
struct RawResponse {
    int status = 0;
    // Header names in lower case.
    QMap<QByteArray, QByteArray> headers;
    // The body with any chunk framing taken off.
    QByteArray body;
    bool headComplete = false;
    // Every announced byte (or the last chunk, or the close that ends a body without length).
    bool bodyComplete = false;
    bool closedByServer = false;
    // Every byte received.
    QByteArray raw;

    bool has(const QByteArray& name) const { return headers.contains(name); }
};

// A bare HTTP/1.1 client over one connection with blocking waits, for looking at exactly what
// the simulator sends: torn bodies, chunk framing, a missing length, or nothing at all.
class RawHttp {
public:
    static std::unique_ptr<RawHttp> plain(quint16 port);
    static std::unique_ptr<RawHttp> tls(quint16 port, const QByteArray& caPem,
                                        const QString& peerName);
    ~RawHttp();

    // Sends the head with a Content-Length of `contentLength` (none when negative).
    void sendHead(const QByteArray& method, const QByteArray& target, const QByteArray& host,
                  const HeaderList& headers, qint64 contentLength);
    void sendBytes(const QByteArray& bytes);
    // Reads until the answer is complete, the server closes, or `timeoutMs` pass.
    RawResponse readResponse(int timeoutMs = 5000);
    RawResponse request(const QByteArray& method, const QByteArray& target,
                        const HeaderList& headers = {}, const QByteArray& body = {},
                        int timeoutMs = 5000);

private:
    explicit RawHttp(std::unique_ptr<QTcpSocket> socket);

    std::unique_ptr<QTcpSocket> _socket;
};

// The kind of HTTP client an application uses (QNetworkAccessManager), trusting the simulator's
// CA; every call waits in a local event loop.
class QtHttp {
public:
    explicit QtHttp(const QByteArray& caPem = {});
    ~QtHttp();

    struct Reply {
        int status = 0;
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QByteArray body;
        QByteArray contentLength;
    };
    struct Put {
        QUrl url;
        HeaderList headers;
        QByteArray body;
    };

    Reply get(const QUrl& url);
    // `peerName` names the host the certificate is verified against (empty: the URL's host);
    // `hostHeader` replaces the Host header (empty: the URL's).
    Reply post(const QUrl& url, const QByteArray& body, const QByteArray& contentType,
               const QString& peerName = {}, const QByteArray& hostHeader = {});
    // Sends every PUT with at most `inFlight` at once; the replies come in the order of `puts`.
    std::vector<Reply> putAll(const std::vector<Put>& puts, int inFlight);

private:
    QNetworkRequest request(const QUrl& url) const;
    static Reply await(QNetworkReply* reply);

    std::unique_ptr<QNetworkAccessManager> _manager;
    QByteArray _caPem;
};

} // namespace gwsim::test
