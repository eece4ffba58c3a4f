#pragma once

// What the fake projector's web server is told to answer, and what it records
// of the requests it received.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <map>
#include <utility>
#include <vector>

namespace Belvane::Testing {

// How the web server answers one method and path.
struct HttpResponse {
    int status = 200;
    // The status line's reason phrase; empty gives the usual one.
    QByteArray reason;
    // The body, from memory, or streamed from a local file when bodyFile is set.
    QByteArray body;
    QString bodyFile;
    // The Content-Type header (a web page: "text/html; charset=utf-8").
    QByteArray contentType = "application/octet-stream";
    // More header lines, as given (a redirect's Location).
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    // Wait this long after the request (its whole body included) before
    // answering; -1 never answers and keeps the connection open.
    int delayMs = 0;
    // Send the headers (with the full Content-Length) and only this many body
    // bytes, then go silent with the connection left open; -1 sends all.
    qint64 silentAfterBytes = -1;
    // A slow body: pieces of chunkBytes with chunkDelayMs between them.
    int chunkBytes = 64 * 1024;
    int chunkDelayMs = 0;
    // POST: stop reading the request body after this many bytes and never
    // answer, so the sender stalls once the socket buffers are full; -1 reads all.
    qint64 readLimitBytes = -1;
    // POST: a slow reader, taking at most readChunkBytes of the request body
    // every readChunkDelayMs (and keeping no more unread than a chunk once
    // the head is in); 0 reads as fast as the body comes.
    int readChunkBytes = 0;
    int readChunkDelayMs = 0;
    // POST: the connection's receive buffer in the kernel once the head is
    // in, so that little of the body waits there unread; 0 leaves the
    // system's.
    int receiveBufferBytes = 0;
    // POST: answer as soon as this many body bytes have arrived, read
    // nothing more, and close once the answer is out (with the rest of the
    // body unread, the system resets the connection); -1 waits for the whole
    // body.
    qint64 answerAfterBodyBytes = -1;
    // POST, with answerAfterBodyBytes: the early answer waits, reading
    // nothing more, until the rest of the body has arrived in the system's
    // buffers (which acknowledge it), so that it is closed with all of it
    // unread; or until nothing more has come for a moment, as when the
    // system's buffers are full with the rest still on its way. The request's
    // bodyHeld tells which.
    bool answerOnceBodyArrived = false;
    // POST, with answerAfterBodyBytes: read on after the early answer to the
    // body's end, and close in order once the answer is out and the body in.
    bool readOnAfterAnswer = false;
    // POST: reset the connection once this many body bytes have arrived; -1
    // never.
    qint64 resetAfterBodyBytes = -1;
    // The connection stays open once the answer is out, until the peer ends it.
    bool keepOpenAfterAnswer = false;
    // Once the answer is out: shut down the sending side (a FIN, as some
    // servers' libraries do after every request) and close this long after,
    // with whatever of the body is still unread (the system then resets the
    // connection); -1 closes at once.
    int closeAfterShutdownMs = -1;
    // Once the answer is out and the whole body read: reset the connection
    // (a zero linger) in place of closing it.
    bool resetOnceDone = false;
    // Sent in place of the status line and headers the server would make
    // (its blank line included), as given: an interim answer before the
    // final one, another HTTP version, a chunked body's headers.
    QByteArray rawHead;
    // The answer's status line and headers go out a byte at a time, this
    // long apart; 0 sends them at once.
    int headByteDelayMs = 0;

    static HttpResponse ok(QByteArray body = "OK");
    static HttpResponse file(const QString& localPath);
    static HttpResponse status404();
    static HttpResponse never();
    // A 302 to location, which nothing may keep.
    static HttpResponse redirect(const QByteArray& location);
};

struct HttpRequestRecord {
    QByteArray method;
    QString path;                            // as sent, percent-encoding kept
    std::map<QByteArray, QByteArray> headers; // names in lower case
    qint64 bodySize = 0;                     // body bytes received
    int connection = 0;                      // 1 for the first HTTP connection, and so on
    // The body bytes read or held unread in the system's buffers when the
    // server stopped taking the body: as an answer that waited for the rest
    // went out, or at a reset of the connections; -1 before.
    qint64 bodyHeld = -1;
    // When its head had arrived: when the transfer began, as the server saw it.
    std::chrono::steady_clock::time_point receivedAt;
};

// One multipart POST, as received.
struct HttpUpload {
    QString path;
    QByteArray contentType;   // of the request
    int parts = 0;            // parts in the form
    // Of the first part that carries a file:
    QByteArray contentDisposition;
    QByteArray partContentType;
    QString fieldName;        // name="…"
    QString fileName;         // filename="…"
    qint64 size = 0;          // bytes of the file
    QByteArray data;          // its first bytes, up to KEPT_BYTES
    bool complete = false;    // the closing boundary arrived

    static constexpr qint64 KEPT_BYTES = 1024 * 1024;
};

} // namespace Belvane::Testing
