#include "net/HttpCli.h"
#include "net/HttpClientLog.h"
#include "net/WSocket.h"
#include "support/EventLoopWait.h"
#include "support/FreePort.h"
#include "support/ScriptedServer.h"
#include "support/Settle.h"

#include <QBuffer>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

const QByteArray kOkReply = "HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n"
                            "Content-Length: 5\r\n\r\nhello";

// Runs one request to its OnRequestDone.
// The Host header's value for a test server: its port is no scheme's own.
QByteArray Authority(const ScriptedServer& server) {
    return "127.0.0.1:" + QByteArray::number(server.port());
}

bool Fetch(THttpCli& client, HttpClientLog& log, const QByteArray& url) {
    client.SetURL(url);
    const int before = log.requestsDone;
    client.GetAsync();
    return WaitFor([&] { return log.requestsDone > before; });
}

QString BusyMessage(THttpCli& client) {
    try {
        client.GetAsync();
    } catch (const EHttpException& error) {
        return error.message() + QStringLiteral(" %1").arg(error.ErrorCode());
    }
    return QString();
}

} // namespace

TEST(HttpCli, StartsReadyWithTheDocumentedDefaults) {
    THttpCli client;
    EXPECT_EQ(client.State(), hsReady);
    EXPECT_EQ(client.RequestType(), rqNone);
    EXPECT_EQ(client.ProxyPort(), "80");
    EXPECT_EQ(client.ContentTypePost(), "application/x-www-form-urlencoded");
    EXPECT_EQ(client.Tag(), 0);
    EXPECT_EQ(client.ReceiveStream(), nullptr);
}

TEST(HttpCli, SuccessfulGetFiresItsEventsInOrderAndSendsThreeLines) {
    ScriptedServer server(ScriptedServer::reply(kOkReply));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    client.SetReceiveStream(&stream);
    ASSERT_TRUE(Fetch(client, log, server.url("/dir/a.mp3")));
    ASSERT_TRUE(Settle(server));

    EXPECT_EQ(log.events,
              (QStringList{"State 1",
                           "State 3",
                           "State 4",
                           "State 2",
                           "SessionConnected",
                           "State 5",
                           "RequestHeaderBegin",
                           "Command GET /dir/a.mp3 HTTP/1.0",
                           "Command Host: 127.0.0.1:" + QByteArray::number(server.port()),
                           "RequestHeaderEnd",
                           "Command ",
                           "HeaderBegin",
                           "HeaderData HTTP/1.0 200 OK",
                           "HeaderData Content-Type: audio/mpeg",
                           "HeaderData Content-Length: 5",
                           "State 6",
                           "HeaderEnd",
                           "DocBegin",
                           "DocData",
                           "DocEnd",
                           "State 0",
                           "RequestDone 1 0"}));
    EXPECT_EQ(server.requests(), QList<QByteArray>{"GET /dir/a.mp3 HTTP/1.0\r\nHost: " +
                                                   Authority(server) + "\r\n\r\n"});
    EXPECT_EQ(stream.data(), "hello");
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(client.ReasonPhrase(), "OK");
    EXPECT_EQ(client.ContentLength(), 5);
    EXPECT_EQ(client.ContentType(), "audio/mpeg");
    EXPECT_EQ(client.ReceivedCount(), 5);
    EXPECT_EQ(client.DocumentName(), "a.mp3");
    EXPECT_EQ(
        client.HeaderLines(),
        (QList<QByteArray>{"HTTP/1.0 200 OK", "Content-Type: audio/mpeg", "Content-Length: 5"}));
}

TEST(HttpCli, OptionalHeadersGoInTheirOrder) {
    ScriptedServer server(ScriptedServer::reply("HTTP/1.0 200 OK\r\n\r\n"));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    client.SetSender("me@example.org");
    client.SetReference("http://ref.example/");
    client.SetAgent("Pellmar");
    client.SetNoCache(true);
    client.SetModifiedSince(36526.5);
    client.SetCookie("a=b");
    client.SetProxyUsername("ignored-without-proxy");
    client.SetExtraHeaders({"Range: bytes=7-", "X-Evil: a\r\nHost: b", "If-Range: \"v1\""});
    ASSERT_TRUE(Fetch(client, log,
                      "http://joe:secret@127.0.0.1:" + QByteArray::number(server.port()) + "/x"));
    EXPECT_EQ(server.requests().value(0), "GET /x HTTP/1.0\r\n"
                                          "From: me@example.org\r\n"
                                          "Referer: http://ref.example/\r\n"
                                          "User-Agent: Pellmar\r\n"
                                          "Host: " +
                                              Authority(server) +
                                              "\r\n"
                                              "Pragma: no-cache\r\n"
                                              "If-Modified-Since: Sat, 01 Jan 2000 12:00:00 GMT\r\n"
                                              "Authorization: Basic am9lOnNlY3JldA==\r\n"
                                              "Cookie: a=b\r\n"
                                              "Range: bytes=7-\r\n"
                                              "If-Range: \"v1\"\r\n"
                                              "\r\n");
    EXPECT_EQ(client.Username(), "joe");
    EXPECT_EQ(client.Password(), "secret");
}

TEST(HttpCli, DocumentNamesFollowThePath) {
    ScriptedServer server(
        ScriptedServer::reply("HTTP/1.0 200 OK\r\nContent-Type: Text/HTML\r\n\r\n"));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    ASSERT_TRUE(Fetch(client, log, "http://127.0.0.1:" + QByteArray::number(server.port())));
    EXPECT_EQ(client.DocumentName(), "document.htm");
    EXPECT_EQ(server.requests().value(0).left(16), "GET / HTTP/1.0\r\n");
    ASSERT_TRUE(Fetch(client, log, server.url("/music/dir/")));
    EXPECT_EQ(client.DocumentName(), "dir");
    ASSERT_TRUE(Fetch(client, log, server.url("/cgi/find.exe?x=1")));
    EXPECT_EQ(client.ContentType(), "text/html");
    EXPECT_EQ(client.DocumentName(), "find.htm");
    EXPECT_EQ(server.requests().value(2).left(30), "GET /cgi/find.exe?x=1 HTTP/1.0");
}

TEST(HttpCli, ThroughAProxyTheRequestLineCarriesTheWholeUrl) {
    ScriptedServer proxy(ScriptedServer::reply("HTTP/1.0 200 OK\r\n\r\nvia proxy"));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    client.SetProxy("127.0.0.1:" + QByteArray::number(proxy.port()));
    ASSERT_TRUE(Fetch(client, log, "http://files.example:8080/a/b.mp3"));
    EXPECT_EQ(log.body, "via proxy");
    // The port stays in the request line, or the proxy would ask the wrong port.
    EXPECT_EQ(proxy.requests().value(0),
              "GET http://files.example:8080/a/b.mp3 HTTP/1.0\r\nHost: files.example:8080\r\n\r\n");

    // A proxy named without a port is reached on ProxyPort.
    client.SetProxy("127.0.0.1");
    client.SetProxyPort(QByteArray::number(proxy.port()));
    client.SetProxyUsername("pu");
    client.SetProxyPassword("pp");
    ASSERT_TRUE(Fetch(client, log, "http://files.example"));
    EXPECT_EQ(proxy.requests().value(1), "GET http://files.example HTTP/1.0\r\n"
                                         "Host: files.example\r\n"
                                         "Proxy-Authorization: Basic cHU6cHA=\r\n\r\n");
}

TEST(HttpCli, HeaderlessHtmlReplyGoesStraightToTheBody) {
    ScriptedServer server(ScriptedServer::reply("<hTmL><body>\r\nline two\nend"));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    QList<QByteArray> chunks;
    client.OnDocData = [&](THttpCli*, const char* data, int length) {
        chunks << QByteArray(data, length);
    };
    ASSERT_TRUE(Fetch(client, log, server.url("/")));
    EXPECT_EQ(log.Count("HeaderBegin"), 1);
    EXPECT_EQ(log.Count("HeaderEnd"), 1);
    EXPECT_TRUE(log.events.filter("HeaderData").isEmpty());
    EXPECT_EQ(client.ContentType(), "text/html");
    ASSERT_GE(chunks.size(), 2);
    EXPECT_EQ(chunks[0], "<hTmL><body>");
    EXPECT_EQ(chunks[1], "line two");
}

TEST(HttpCli, ErrorStatusClosesAfterItsLineAndEndsWithoutDocEnd) {
    ScriptedServer server([](ScriptedServer::Connection& c) {
        c.readRequest();
        c.send("HTTP/1.0 404 Not Found\r\n");
        c.waitForPeerClose(); // only the client's close ends this
    });
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    ASSERT_TRUE(Fetch(client, log, server.url("/missing.mp3")));
    EXPECT_EQ(client.StatusCode(), 404);
    EXPECT_EQ(client.ReasonPhrase(), "Not Found");
    EXPECT_EQ(log.events.filter("HeaderData").size(), 1);
    EXPECT_EQ(log.Count("DocEnd"), 0);
    EXPECT_EQ(log.events.last(), "RequestDone 1 0");
}

TEST(HttpCli, ErrorStatusStillDeliversWhatCameInTheSameBatch) {
    ScriptedServer server(ScriptedServer::reply(
        "HTTP/1.0 500 Server Error\r\nContent-Type: text/html\r\n\r\n<p>oops</p>"));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    ASSERT_TRUE(Fetch(client, log, server.url("/")));
    EXPECT_EQ(client.StatusCode(), 500);
    EXPECT_EQ(client.ContentType(), "text/html");
    EXPECT_EQ(log.body, "<p>oops</p>");
    EXPECT_EQ(log.Count("DocEnd"), 0);
    EXPECT_EQ(log.Count("RequestDone 1 0"), 1);
}

TEST(HttpCli, RelativeLocationIsFollowedOnTheSameHostWithOneRequestDone) {
    ScriptedServer server(QList<ScriptedServer::Script>{
        ScriptedServer::reply("HTTP/1.0 302 Found\r\nLocation: /new/page\r\n\r\nignored"),
        ScriptedServer::reply("HTTP/1.0 200 OK\r\n\r\nnew page")});
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    ASSERT_TRUE(Fetch(client, log, server.url("/old")));
    ASSERT_TRUE(Settle(server));
    EXPECT_EQ(
        server.requests(),
        (QList<QByteArray>{"GET /old HTTP/1.0\r\nHost: " + Authority(server) + "\r\n\r\n",
                           "GET /new/page HTTP/1.0\r\nHost: " + Authority(server) + "\r\n\r\n"}));
    EXPECT_EQ(log.Count("LocationChange"), 1);
    EXPECT_EQ(log.requestsDone, 1);
    EXPECT_EQ(log.Count("DocEnd"), 1);
    EXPECT_EQ(log.body, "new page");
    EXPECT_EQ(client.StatusCode(), 200);
    EXPECT_EQ(client.HeaderLines(),
              (QList<QByteArray>{"HTTP/1.0 302 Found", "Location: /new/page", "HTTP/1.0 200 OK"}));
}

TEST(HttpCli, AbsoluteLocationMovesToTheNewHostAndPort) {
    ScriptedServer target(ScriptedServer::reply("HTTP/1.0 200 OK\r\n\r\nmoved"));
    ScriptedServer first(ScriptedServer::reply(
        "HTTP/1.0 301 Moved\r\nLocation: " + target.url("/x.mp3") + "\r\n\r\n"));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    ASSERT_TRUE(Fetch(client, log, first.url("/")));
    EXPECT_EQ(target.requests().value(0),
              "GET /x.mp3 HTTP/1.0\r\nHost: " + Authority(target) + "\r\n\r\n");
    EXPECT_EQ(log.body, "moved");
}

// The name and password of a URL go with the redirects on the same site only.
TEST(HttpCli, CredentialsFollowALocationOnlyToTheSameSite) {
    struct Row {
        QByteArray location; // %1: the port of the second server
        bool secondGetsThem;
    };
    const QByteArray auth = "Authorization: Basic am9lOnNlY3JldA==\r\n";
    for (const Row& row :
         {Row{"http://127.0.0.1:%1/x.mp3", false}, Row{"http://ann:pw@127.0.0.1:%1/x.mp3", false},
          Row{"/same/site.mp3", true}}) {
        ScriptedServer target(ScriptedServer::reply("HTTP/1.0 200 OK\r\n\r\nmoved"));
        const QByteArray location =
            QByteArray(row.location).replace("%1", QByteArray::number(target.port()));
        ScriptedServer first(QList<ScriptedServer::Script>{
            ScriptedServer::reply("HTTP/1.0 301 Moved\r\nLocation: " + location + "\r\n\r\n"),
            ScriptedServer::reply("HTTP/1.0 200 OK\r\n\r\nsame")});
        THttpCli client;
        HttpClientLog log;
        log.Attach(client);
        ASSERT_TRUE(Fetch(client, log,
                          "http://joe:secret@127.0.0.1:" + QByteArray::number(first.port()) + "/"));
        EXPECT_TRUE(first.requests().value(0).contains(auth));
        const QByteArray second =
            row.location.startsWith('/') ? first.requests().value(1) : target.requests().value(0);
        EXPECT_EQ(second.contains(auth), row.secondGetsThem) << second.constData();
        EXPECT_EQ(second.contains("Authorization: Basic YW5uOnB3\r\n"), location.contains("ann:pw"))
            << second.constData();
    }
}

TEST(HttpCli, RelativeLocationsResolveAgainstTheRequestedDocument) {
    struct Row {
        QByteArray path;
        QByteArray location;
        QByteArray requested;
    };
    const Row rows[] = {
        {"/dir/page", "file.mp3", "/dir/file.mp3"},
        {"/dir/sub/page", "../x.mp3", "/dir/x.mp3"},
        {"/dir/page?a=1", "?a=2", "/dir/page?a=2"},
        {"/dir/page", "//127.0.0.1:%1/x.mp3", "/x.mp3"},
        {"/dir/page", "my song.mp3", "/dir/my%20song.mp3"},
    };
    for (const Row& row : rows) {
        std::atomic<quint16> port{0};
        ScriptedServer server(QList<ScriptedServer::Script>{
            [&](ScriptedServer::Connection& c) {
                c.readRequest();
                const QByteArray location =
                    QByteArray(row.location).replace("%1", QByteArray::number(port.load()));
                c.send("HTTP/1.0 302 Found\r\nLocation: " + location + "\r\n\r\n");
            },
            ScriptedServer::reply("HTTP/1.0 200 OK\r\n\r\nthere")});
        port = server.port();
        THttpCli client;
        HttpClientLog log;
        log.Attach(client);
        ASSERT_TRUE(Fetch(client, log, server.url(row.path)));
        EXPECT_EQ(server.requests().value(1),
                  "GET " + row.requested + " HTTP/1.0\r\nHost: " + Authority(server) + "\r\n\r\n")
            << row.location.constData();
        EXPECT_EQ(log.body, "there");
    }
}

// The Host header names the port when it is not the scheme's own, so that a server with
// sites on several ports answers the one asked for.
TEST(HttpCli, HostHeaderNamesAPortThatIsNotTheSchemesOwn) {
    const QList<std::pair<QByteArray, QByteArray>> rows = {
        {"http://files.example/a", "files.example"},
        {"http://files.example:80/a", "files.example"},
        {"http://files.example:8080/a", "files.example:8080"},
        {"http://files.example:443/a", "files.example:443"},
    };
    ScriptedServer proxy(ScriptedServer::reply("HTTP/1.0 200 OK\r\n\r\nvia proxy"));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    client.SetProxy("127.0.0.1:" + QByteArray::number(proxy.port()));
    for (const auto& [url, host] : rows) {
        ASSERT_TRUE(Fetch(client, log, url));
        EXPECT_TRUE(proxy.requests().last().contains("\r\nHost: " + host + "\r\n"))
            << proxy.requests().last().constData();
    }
}

TEST(HttpCli, LocationsThroughAProxyAskForTheResolvedUrlAndItsHost) {
    const QList<std::pair<QByteArray, QByteArray>> rows = {
        {"file.mp3", "GET http://files.example:8080/dir/file.mp3 HTTP/1.0\r\n"
                     "Host: files.example:8080\r\n\r\n"},
        {"http://other.example/x.mp3", "GET http://other.example/x.mp3 HTTP/1.0\r\n"
                                       "Host: other.example\r\n\r\n"},
    };
    for (const auto& [location, request] : rows) {
        ScriptedServer proxy(QList<ScriptedServer::Script>{
            ScriptedServer::reply("HTTP/1.0 302 Found\r\nLocation: " + location + "\r\n\r\n"),
            ScriptedServer::reply("HTTP/1.0 200 OK\r\n\r\nthere")});
        THttpCli client;
        HttpClientLog log;
        log.Attach(client);
        client.SetProxy("127.0.0.1:" + QByteArray::number(proxy.port()));
        ASSERT_TRUE(Fetch(client, log, "http://files.example:8080/dir/page"));
        EXPECT_EQ(proxy.requests().value(1), request);
        EXPECT_EQ(log.body, "there");
    }
}

// An absolute Location without a port means port 80, not the port of the first request.
TEST(HttpCli, AbsoluteLocationWithoutAPortLeavesTheOldPort) {
    ScriptedServer server(
        ScriptedServer::reply("HTTP/1.0 301 Moved\r\nLocation: http://127.0.0.1/x.mp3\r\n\r\n"));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    QByteArray relocatedTo;
    client.OnLocationChange = [&](THttpCli* c) { relocatedTo = c->ConnectHost(); };
    ASSERT_TRUE(Fetch(client, log, server.url("/dir/page")));
    EXPECT_EQ(relocatedTo, "127.0.0.1");
    EXPECT_EQ(server.connections(), 1);
}

TEST(HttpCli, RequestTargetIsSentWithBlanksAndHighBytesEscaped) {
    for (const bool proxied : {false, true}) {
        ScriptedServer server(ScriptedServer::reply(kOkReply));
        THttpCli client;
        HttpClientLog log;
        log.Attach(client);
        if (proxied)
            client.SetProxy("127.0.0.1:" + QByteArray::number(server.port()));
        const QByteArray url = proxied ? "http://files.example/my song\xe9.mp3?q=a%20b c"
                                       : server.url("/my song\xe9.mp3?q=a%20b c");
        ASSERT_TRUE(Fetch(client, log, url));
        const QByteArray target = proxied ? "http://files.example/my%20song%E9.mp3?q=a%20b%20c"
                                          : "/my%20song%E9.mp3?q=a%20b%20c";
        EXPECT_TRUE(server.requests().value(0).startsWith("GET " + target + " HTTP/1.0\r\n"))
            << server.requests().value(0).constData();
        EXPECT_EQ(client.DocumentName(), "my song\xe9.mp3");
    }
}

TEST(HttpCli, RedirectLoopEndsAfterTwentyRelocations) {
    ScriptedServer server(ScriptedServer::reply("HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\n"));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    ASSERT_TRUE(Fetch(client, log, server.url("/start")));
    ASSERT_TRUE(Settle(server));
    EXPECT_EQ(server.connections(), 21);
    EXPECT_EQ(log.Count("LocationChange"), 20);
    EXPECT_EQ(log.requestsDone, 1);
    EXPECT_EQ(client.StatusCode(), 404);
    EXPECT_EQ(client.ReasonPhrase(), "too many relocations (more than 20)");
}

TEST(HttpCli, ValueAfterAColonWithoutBlankIsReadWhole) {
    ScriptedServer server(ScriptedServer::reply(
        "HTTP/1.0 200 OK\r\nContent-Type:text/plain\r\nContent-Length:\t5 \r\n\r\nhello"));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    ASSERT_TRUE(Fetch(client, log, server.url("/")));
    EXPECT_EQ(client.ContentType(), "text/plain");
    EXPECT_EQ(client.ContentLength(), 5);
    EXPECT_EQ(log.body, "hello");
    EXPECT_EQ(log.doneErrors, QList<int>{0});
}

// A server that keeps the connection open after the body: the body's own end ends the
// request, with the events of a server's close. Bytes past the announced length are no part
// of the document.
TEST(HttpCli, BodyThatReachesItsEndCompletesWithoutTheServersClose) {
    QByteArray chunked;
    for (int i = 0; i < 40; ++i)
        chunked +=
            QByteArray::number(0x2000 + i, 16) + "\r\n" + QByteArray(0x2000 + i, 'c') + "\r\n";
    struct Row {
        QByteArray reply;
        qint64 bodySize;
    };
    const Row rows[] = {
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", 5},
        {"HTTP/1.0 200 OK\r\nContent-Length: 300000\r\n\r\n" + QByteArray(300010, 'b'), 300000},
        {"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", 0},
        {"HTTP/1.0 204 No Content\r\n\r\n", 0},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked + "0\r\n\r\n",
         40 * 0x2000 + 780},
    };
    for (const Row& row : rows) {
        ScriptedServer server([&](ScriptedServer::Connection& c) {
            c.readRequest();
            c.send(row.reply);
            c.waitForPeerClose();
        });
        THttpCli client;
        HttpClientLog log;
        log.Attach(client);
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        client.SetReceiveStream(&stream);
        ASSERT_TRUE(Fetch(client, log, server.url("/")));
        EXPECT_EQ(log.doneErrors, QList<int>{0}) << row.reply.left(40).constData();
        EXPECT_EQ(client.ReceivedCount(), row.bodySize);
        EXPECT_EQ(stream.data().size(), row.bodySize);
        EXPECT_EQ(
            log.events.mid(log.events.size() - 3),
            (QStringList{row.bodySize > 0 ? "DocEnd" : "HeaderEnd", "State 0", "RequestDone 1 0"}));
    }
}

TEST(HttpCli, ChunkedReplyIsDecodedAndItsFramingChecked) {
    const QByteArray header = "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n"
                              "Content-Length: 3\r\n\r\n";
    struct Row {
        QByteArray body;
        QByteArray data;
        int error;
        QByteArray reason;
    };
    const Row rows[] = {
        {"5\r\nhello\r\n6;x=y\r\n world\r\n0\r\nX-T: 1\r\n\r\n", "hello world", 0, "OK"},
        {"5\r\nhello\r\n6\r\n wor", "hello wor", THttpCli::kErrorBodyCut,
         "connection closed before the end of the chunked body (9 bytes)"},
        {"5\r\nhello\r\nzz\r\n", "hello", THttpCli::kErrorBadReply, "bad chunk size line"},
        {QByteArray(9000, '1'), "", THttpCli::kErrorBadReply, "chunk size line too long"},
    };
    for (const Row& row : rows) {
        ScriptedServer server(ScriptedServer::reply(header + row.body));
        THttpCli client;
        HttpClientLog log;
        log.Attach(client);
        QBuffer stream;
        stream.open(QIODevice::WriteOnly);
        client.SetReceiveStream(&stream);
        ASSERT_TRUE(Fetch(client, log, server.url("/")));
        EXPECT_EQ(log.body, row.data) << row.body.left(40).constData();
        EXPECT_EQ(stream.data(), row.data);
        EXPECT_EQ(client.ReceivedCount(), row.data.size());
        EXPECT_EQ(log.doneErrors, QList<int>{row.error});
        EXPECT_EQ(client.ReasonPhrase(), row.reason);
    }
}

// Only http and https are spoken: another scheme, named by the URL or by a Location, ends the
// request before any connection to it, and a fragment never leaves the client.
TEST(HttpCli, OtherSchemesFailAndFragmentsStayHome) {
    for (const QByteArray scheme : {"ftp", "FTP", "gopher"}) {
        ScriptedServer server(QList<ScriptedServer::Script>{
            ScriptedServer::reply("HTTP/1.0 302 Found\r\nLocation: " + scheme +
                                  "://127.0.0.1/x\r\n\r\n"),
            ScriptedServer::reply(kOkReply)});
        const QByteArray port = QByteArray::number(server.port());
        const QByteArray reason = "unsupported scheme: " + scheme.toLower();
        for (const bool proxied : {false, true}) {
            THttpCli client;
            HttpClientLog log;
            log.Attach(client);
            if (proxied)
                client.SetProxy("127.0.0.1:" + port);
            ASSERT_TRUE(Fetch(client, log, scheme + "://127.0.0.1:" + port + "/a.mp3"));
            EXPECT_EQ(log.doneErrors, QList<int>{THttpCli::kErrorUnsupportedScheme});
            EXPECT_EQ(client.StatusCode(), 404);
            EXPECT_EQ(client.ReasonPhrase(), reason);
            EXPECT_EQ(log.Count("SessionConnected"), 0);
        }
        THttpCli client;
        HttpClientLog log;
        log.Attach(client);
        ASSERT_TRUE(Fetch(client, log, server.url("/moved")));
        EXPECT_EQ(server.requests().size(), 1);
        EXPECT_EQ(log.Count("LocationChange"), 0);
        EXPECT_EQ(log.doneErrors, QList<int>{THttpCli::kErrorUnsupportedScheme});
        EXPECT_EQ(client.StatusCode(), 404);
        EXPECT_EQ(client.ReasonPhrase(), reason);
    }
    ScriptedServer server(ScriptedServer::reply(kOkReply));
    const QByteArray port = QByteArray::number(server.port());
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    ASSERT_TRUE(Fetch(client, log, "HTTP://127.0.0.1:" + port + "/a.mp3#part"));
    ASSERT_TRUE(Fetch(client, log, "http://127.0.0.1:" + port + "#top"));
    EXPECT_EQ(server.requests(),
              (QList<QByteArray>{"GET /a.mp3 HTTP/1.0\r\nHost: 127.0.0.1:" + port + "\r\n\r\n",
                                 "GET / HTTP/1.0\r\nHost: 127.0.0.1:" + port + "\r\n\r\n"}));
    EXPECT_EQ(log.doneErrors, (QList<int>{0, 0}));
}

TEST(HttpCli, DocDataRunsBeforeTheChunkIsWrittenAndMayTakeTheStreamAway) {
    ScriptedServer server(ScriptedServer::reply(kOkReply));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    client.SetReceiveStream(&stream);
    qint64 sizeSeen = -1;
    qint64 countSeen = -1;
    client.OnDocData = [&](THttpCli* c, const char*, int) {
        sizeSeen = stream.size();
        countSeen = c->ReceivedCount();
        c->SetReceiveStream(nullptr);
    };
    ASSERT_TRUE(Fetch(client, log, server.url("/")));
    EXPECT_EQ(sizeSeen, 0);
    EXPECT_EQ(countSeen, 5);
    EXPECT_EQ(stream.size(), 0);
}

TEST(HttpCli, AbortDuringTheLookupEndsWithError3AndNoConnection) {
    ScriptedServer server(ScriptedServer::reply(kOkReply));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    client.SetURL("http://localhost:" + QByteArray::number(server.port()) + "/");
    client.GetAsync();
    EXPECT_EQ(client.State(), hsDnsLookup);
    client.Abort();
    EXPECT_EQ(log.requestsDone, 0); // only from the event loop
    ASSERT_TRUE(WaitFor([&] { return log.requestsDone == 1; }));
    ASSERT_TRUE(Settle(server));
    EXPECT_EQ(log.doneErrors, QList<int>{3});
    EXPECT_EQ(client.StatusCode(), 404);
    EXPECT_EQ(client.ReasonPhrase(), "Connection aborted on request");
    EXPECT_EQ(log.Count("DocEnd"), 0);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(client.State(), hsReady);
}

TEST(HttpCli, AbortInsideDocDataEndsTheDocumentAtOnce) {
    ScriptedServer server([](ScriptedServer::Connection& c) {
        c.readRequest();
        c.send("HTTP/1.0 200 OK\r\n\r\nfirst chunk");
        c.waitForPeerClose();
    });
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    client.SetReceiveStream(&stream);
    QStringList seenInAbort;
    client.OnDocData = [&](THttpCli* c, const char*, int) {
        log.events << "DocData";
        c->Abort();
        seenInAbort = log.events;
    };
    ASSERT_TRUE(Fetch(client, log, server.url("/")));
    EXPECT_EQ(seenInAbort.last(), "DocEnd");
    EXPECT_FALSE(seenInAbort.contains("RequestDone 1 3"));
    EXPECT_EQ(stream.data(), "first chunk");
    EXPECT_EQ(log.doneErrors, QList<int>{3});
    EXPECT_EQ(client.StatusCode(), 404);
}

TEST(HttpCli, SecondGetWhileBusyRaisesAndTheFirstGoesOn) {
    ScriptedServer server(ScriptedServer::reply(kOkReply));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    client.SetURL(server.url("/"));
    client.GetAsync();
    EXPECT_EQ(BusyMessage(client), "HTTP component is busy 1");
    ASSERT_TRUE(WaitFor([&] { return log.requestsDone == 1; }));
    EXPECT_EQ(log.body, "hello");
    EXPECT_EQ(client.StatusCode(), 200);
}

TEST(HttpCli, RequestDoneMayStartTheNextRequestOrDestroyTheClient) {
    ScriptedServer server(QList<ScriptedServer::Script>{
        ScriptedServer::reply("HTTP/1.0 404 Not Found\r\n\r\n"), ScriptedServer::reply(kOkReply)});
    auto* client = new THttpCli;
    HttpClientLog log;
    log.Attach(*client);
    QList<int> statusAtStart;
    client->OnRequestHeaderBegin = [&](THttpCli* c) {
        statusAtStart << c->StatusCode() << int(c->HeaderLines().size());
    };
    bool destroyed = false;
    client->OnRequestDone = [&](THttpCli* c, THttpRequest, quint16) {
        ++log.requestsDone;
        if (log.requestsDone == 1) {
            c->SetURL(server.url("/second"));
            c->GetAsync();
        } else {
            delete c;
            destroyed = true;
        }
    };
    client->SetURL(server.url("/first"));
    client->GetAsync();
    ASSERT_TRUE(WaitFor([&] { return destroyed; }));
    ASSERT_TRUE(Settle(server));
    EXPECT_EQ(log.requestsDone, 2);
    EXPECT_EQ(statusAtStart, (QList<int>{0, 0, 0, 0}));
    EXPECT_EQ(log.body, "hello");
}

TEST(HttpCli, ConnectionRefusedEndsWith404AndTheSocketErrorText) {
    ClosedPort closed;
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    ASSERT_TRUE(Fetch(client, log, "http://127.0.0.1:" + QByteArray::number(closed.port)));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(client.StatusCode(), 404);
    EXPECT_EQ(client.ReasonPhrase(), "Connection refused (Error #10061)");
    EXPECT_EQ(log.doneErrors, QList<int>{0});
}

TEST(HttpCli, PortThatIsNoNumberNorServiceFailsLikeAConnect) {
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    ASSERT_TRUE(Fetch(client, log, "http://127.0.0.1:nosuchport/"));
    ASSERT_TRUE(Settle());
    EXPECT_EQ(client.StatusCode(), 404);
    EXPECT_EQ(client.ReasonPhrase(), "can't connect: No Data (Error #11004)");
    EXPECT_EQ(log.doneErrors, QList<int>{11004});
}

TEST(HttpCli, NoFileDescriptorLeftFailsLikeAConnect) {
    ScriptedServer server(ScriptedServer::reply(kOkReply));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    // A first request works normally (and lets the sanitizers' runtime see the client's
    // classes while it still has descriptors of its own).
    client.SetURL(server.url("/"));
    client.GetAsync();
    ASSERT_TRUE(WaitFor([&] { return log.requestsDone == 1; }));
    ASSERT_EQ(client.StatusCode(), 200);
    try { // the same for the socket's exception, which the failing connect raises
        TWSocket socket;
        socket.Connect();
    } catch (const PellmarError& error) {
        ASSERT_EQ(error.message(), "Connect: No Port Specified");
    }

    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(lowestFree);
    setrlimit(RLIMIT_NOFILE, &tight);
    client.GetAsync();
    setrlimit(RLIMIT_NOFILE, &saved);

    ASSERT_TRUE(WaitFor([&] { return log.requestsDone == 2; }));
    EXPECT_EQ(client.StatusCode(), 404);
    EXPECT_EQ(client.ReasonPhrase(), "can't connect: Too many open files (Error #10024)");
    EXPECT_EQ(log.doneErrors, (QList<int>{0, 10024}));
    ASSERT_TRUE(Settle(server));
    EXPECT_EQ(server.connections(), 1);
}

TEST(HttpCli, UrlWithoutHostRaisesAndAbortEndsTheRequest) {
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    client.SetURL("/only/a/path");
    try {
        client.GetAsync();
        FAIL() << "no exception";
    } catch (const PellmarError& error) {
        EXPECT_EQ(error.message(), "DNS lookup: invalid host name.");
    }
    EXPECT_EQ(client.State(), hsDnsLookup);
    client.Abort();
    ASSERT_TRUE(WaitFor([&] { return log.requestsDone == 1; }));
    EXPECT_EQ(log.doneErrors, QList<int>{3});
}

TEST(HttpCli, AbortBetweenTwoLocationsEndsTheRequestWithoutTheRestart) {
    ScriptedServer server(ScriptedServer::reply("HTTP/1.0 302 Found\r\nLocation: /next\r\n\r\n"));
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    client.OnLocationChange = [&](THttpCli* c) { c->Abort(); };
    ASSERT_TRUE(Fetch(client, log, server.url("/")));
    ASSERT_TRUE(Settle(server));
    EXPECT_EQ(log.requestsDone, 1);
    EXPECT_EQ(log.doneErrors, QList<int>{3});
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(client.State(), hsReady);
}

TEST(HttpCli, AbortWhileIdleFiresNothing) {
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    client.Abort();
    DeliverPending();
    EXPECT_TRUE(log.events.isEmpty());
}

TEST(HttpCli, PostSendsTheStreamAfterTheHeaderAndHeadSendsItsMethod) {
    QByteArray received;
    ScriptedServer server([&](ScriptedServer::Connection& c) {
        QByteArray request = c.readRequest();
        while (request.startsWith("POST") && !request.endsWith("a=1&b=2")) {
            const QByteArray more = c.readSome();
            if (more.isEmpty())
                break;
            request += more;
        }
        received = request;
        c.send("HTTP/1.0 200 OK\r\n\r\n");
    });
    THttpCli client;
    HttpClientLog log;
    log.Attach(client);
    try {
        client.PostAsync();
        FAIL() << "no exception";
    } catch (const EHttpException& error) {
        EXPECT_EQ(error.message(), "HTTP component has nothing to post");
        EXPECT_EQ(error.ErrorCode(), 2);
    }
    QBuffer body;
    body.setData("a=1&b=2");
    body.open(QIODevice::ReadOnly);
    client.SetSendStream(&body);
    int sendEnds = 0;
    client.OnSendEnd = [&](THttpCli*) { ++sendEnds; };
    client.SetURL(server.url("/cgi-bin/submit"));
    client.PostAsync();
    ASSERT_TRUE(WaitFor([&] { return log.requestsDone == 1; }));
    EXPECT_EQ(received, "POST /cgi-bin/submit HTTP/1.0\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\n"
                        "Host: " +
                            Authority(server) + "\r\nContent-Length: 7\r\n\r\na=1&b=2");
    EXPECT_EQ(client.SentCount(), 7);
    EXPECT_EQ(sendEnds, 1);
    EXPECT_EQ(log.doneErrors, QList<int>{0});

    client.HeadAsync();
    ASSERT_TRUE(WaitFor([&] { return log.requestsDone == 2; }));
    EXPECT_TRUE(received.startsWith("HEAD /cgi-bin/submit HTTP/1.0\r\n"));
    EXPECT_EQ(log.events.last(), "RequestDone 3 0");
}
