#include "ProgramScrapers.h"
#include "RawHttp.h"
#include "searchd/SearchService.h"
#include "searchd/index/ServiceIndex.h"
#include "searchd/index/sqlite/SqliteCrawlIndex.h"
#include "searchd/library/SampleLibrary.h"
#include "support/TempHome.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>

using namespace ProgramScrapers;

namespace {

CrawledFile crawled(const QString& path, const char* bitrate = nullptr) {
    CrawledFile file;
    file.path = path;
    file.size = 5000;
    file.headRead = true;
    file.head.frame.error = bitrate ? QByteArray() : QByteArray("no frame");
    file.head.frame.bitrate = bitrate;
    file.head.frame.quality.bitrate = QByteArray(bitrate).toInt();
    file.head.frame.sampleRate = "44100";
    file.head.frame.mode = "Mono";
    return file;
}

// The service with two library files under Jazz/ and crawled servers of every kind, all
// holding files under a folder named Jazz. The servers are rows in the index only: nothing
// connects to them.
class CrawledAnswersTest : public ::testing::Test {
protected:
    CrawledAnswersTest() {
        SampleLibrary::write(home.file("lib"), 8);
        for (const auto& file : SampleLibrary::plan(8))
            libraryJazz += file.path.startsWith(QLatin1String("Jazz/"));
        ServiceSettings settings;
        settings.library = home.file("lib");
        settings.database = home.file("searchd.db");
        settings.port = 0;
        settings.pageSize = 3;
        settings.logRequests = false;
        settings.ftpSite = QStringLiteral("anonymous@127.0.0.1:2121");
        service = std::make_unique<SearchService>(settings);
        port = service->bind();
        add("http://files.example:8080/my music/",
            {crawled("Jazz/B & B.mp3", "192"), crawled("Jazz/A <1>.mp3")});
        add("https://secure.example/", {crawled("Jazz/Secure.mp3")});
        add("ftp://walt:s3cret@ftp.example:2121/pub/", {crawled("Jazz/Walt.mp3", "128")});
        add("ftp://ftp2.example/", {crawled("Jazz/Anon.mp3")});
        add("ftp://ftp3.example/", {crawled("Jazz/Bad:Name.mp3")});
        add("smb://192.0.2.10/share/sub/", {crawled("Jazz/Smb.mp3")});
        add("smb://192.0.2.11:1445/share/", {crawled("Jazz/OtherPort.mp3")});
        add("smb://nas.example/share/", {crawled("Jazz/Named.mp3")});
        add("smb://localhost/share/", {crawled("Jazz/Local.mp3")});
        thread = std::thread([this] { service->run(); });
    }
    ~CrawledAnswersTest() override {
        service->stop();
        thread.join();
    }

    void add(const char* url, const QList<CrawledFile>& files) {
        CrawlSource source{QString::fromLatin1(url), QUrl(QString::fromLatin1(url)), {}};
        sources.append(source);
        ServiceIndex& index = service->index();
        const qint64 crawl = index.beginCrawl(source);
        index.storeFolder(source, crawl, QStringLiteral("Jazz"), "fp", files);
        index.finishCrawl(source, crawl, {});
    }

    QByteArray get(const QByteArray& target) {
        const RawResponse response = httpGet(port, target);
        EXPECT_EQ(response.status, 200) << target.constData();
        return response.body;
    }

    TempHome home;
    int libraryJazz = 0;
    std::unique_ptr<SearchService> service;
    int port = 0;
    std::thread thread;
    QList<CrawlSource> sources;
};

} // namespace

TEST_F(CrawledAnswersTest, EnginePagesLinkToTheCrawledHttpServers) {
    // The program reads every page; the library comes first, then the crawled files.
    QList<QByteArray> urls;
    for (int page = 1; page <= 4; ++page) {
        const EnginePage first = readFirstEngine(get(
            "/cgi-bin/mp3asp/search.asp?since=&searchwords=jazz&page=" + QByteArray::number(page)));
        for (const FoundLink& link : first.links)
            urls.append(link.url);
    }
    ASSERT_EQ(urls.size(), libraryJazz + 2) << "https:// left out: the program speaks HTTP";
    EXPECT_TRUE(urls[0].startsWith("http://127.0.0.1:"));
    EXPECT_EQ(urls.mid(libraryJazz),
              (QList<QByteArray>{
                  "http://files.example:8080/my%20music/Jazz/A%20%3C1%3E.mp3",
                  "http://files.example:8080/my%20music/Jazz/B%20%26%20B.mp3",
              }));
    const EnginePage second = readSecondEngine(get("/audiofind/search?words=jazz&page=1"));
    EXPECT_EQ(second.links.value(0).url, urls[0]);
    const EnginePage last = readSecondEngine(
        get("/audiofind/search?words=jazz&page=" + QByteArray::number((libraryJazz + 4) / 3)));
    EXPECT_EQ(last.links.last().url, urls.last());
    EXPECT_EQ(last.links.last().name, "B  B") << "the name as the program cleans it";
}

TEST_F(CrawledAnswersTest, ListingsNameTheCrawledSitesAndShares) {
    const QByteArray ftpBody = get("/ftp/search?q=jazz&leech=n");
    EXPECT_FALSE(ftpBody.contains("s3cret"));
    QList<QByteArray> ftp;
    for (const ListingRecord& record : readFtpListing(ftpBody))
        ftp.append(record.host + ' ' + record.folder + record.name + ' ' + record.sizeText());
    ASSERT_EQ(ftp.size(), libraryJazz + 2) << "a name with ':' is left out";
    EXPECT_TRUE(ftp[0].startsWith("anonymous@127.0.0.1:2121 /Jazz/"));
    EXPECT_EQ(ftp.mid(libraryJazz), (QList<QByteArray>{
                                        "walt@ftp.example:2121 /pub/Jazz/Walt.mp3 5000",
                                        "anonymous@ftp2.example:21 /Jazz/Anon.mp3 5000",
                                    }));

    QList<QByteArray> smb;
    for (const ListingRecord& record : readSmbListing(get("/smb/search?q=jazz")))
        smb.append(record.host + ' ' + record.folder + record.name);
    // Other ports are left out, and names that do not resolve; a name is listed by address.
    ASSERT_EQ(smb.size(), libraryJazz + 2);
    EXPECT_TRUE(smb[0].startsWith("127.0.0.1 \\mp3\\Jazz\\"));
    EXPECT_EQ(smb.mid(libraryJazz), QList<QByteArray>({"127.0.0.1 \\share\\Jazz\\Local.mp3",
                                                       "192.0.2.10 \\share\\sub\\Jazz\\Smb.mp3"}));
}

TEST_F(CrawledAnswersTest, StatusShowsCountsStatesAndErrorsWithoutCredentials) {
    CrawlProgress progress;
    progress.running = true;
    progress.nextStart = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC);
    progress.lastErrors = {"550 <denied> for ftp://walt:s3cret@ftp.example:2121/pub/x"};
    const CrawlSource ftpSource = sources[2];
    const CrawlSource newSource{"http://new.example/", QUrl("http://new.example/"), {}};
    service->setCrawlStates([=] {
        return QList<CrawlSourceState>{{ftpSource, progress}, {newSource, CrawlProgress{}}};
    });
    const QJsonArray list =
        QJsonDocument::fromJson(get("/status?format=json")).object()["sources"].toArray();
    ASSERT_EQ(list.size(), 10);
    auto byUrl = [&](const char* url) {
        for (const auto& entry : list)
            if (entry.toObject()["url"] == QLatin1String(url))
                return entry.toObject();
        return QJsonObject();
    };
    const QJsonObject walt = byUrl("ftp://ftp.example:2121/pub/");
    EXPECT_EQ(walt["state"], "running");
    EXPECT_EQ(walt["files"], 1);
    EXPECT_EQ(walt["filesWithQuality"], 1);
    EXPECT_EQ(walt["folders"], 1);
    EXPECT_EQ(walt["nextCrawl"], "2030-01-02T03:04:05Z");
    EXPECT_EQ(walt["lastErrors"].toArray().at(0),
              "550 <denied> for ftp://walt:***@ftp.example:2121/pub/x");
    EXPECT_EQ(list.at(0).toObject()["url"], "ftp://ftp.example:2121/pub/") << "by URL";
    EXPECT_EQ(byUrl("http://new.example/")["state"], "idle");
    EXPECT_EQ(byUrl("http://new.example/")["lastCrawl"], QJsonValue());
    EXPECT_EQ(byUrl("smb://nas.example/share/")["state"], "idle");

    const QByteArray html = get("/status");
    EXPECT_TRUE(html.contains("550 &lt;denied&gt; for ftp://walt:***@"));
    EXPECT_FALSE(html.contains("s3cret"));
    EXPECT_EQ(httpGet(port, "/status?format=xml").status, 400);
}

// The pages for people run no script and cannot be framed; a name's controls are shown, so
// that a right-to-left override cannot make "evil\u202E3pm.exe" read as an MP3 file.
TEST_F(CrawledAnswersTest, PagesForPeopleAreHardenedAndShowControls) {
    add("http://odd.example/", {crawled(QString::fromUtf8("Jazz/evil\u202E3pm.exe\u200B.mp3"))});
    // The pages' style sheet and the search page's sorting script are the only things
    // inline their policy allows; audio plays from this service and HTTP servers.
    const QByteArray search = get("/?q=evil");
    auto hashOf = [&](const QByteArray& open, const QByteArray& close) {
        const qsizetype start = search.indexOf(open) + open.size();
        const QByteArray text = search.mid(start, search.indexOf(close) - start);
        EXPECT_FALSE(text.isEmpty()) << open.constData();
        return "'sha256-" + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64() +
               "'";
    };
    const QByteArray policy = "default-src 'none'; style-src " + hashOf("<style>", "</style>") +
                              "; script-src " + hashOf("<script>", "</script>") +
                              "; media-src 'self' http: https:; form-action 'self'; "
                              "frame-ancestors 'none'; base-uri 'none'";
    for (const QByteArray target : {"/?q=evil", "/status", "/submissions"}) {
        SCOPED_TRACE(target.constData());
        const RawResponse page = httpGet(port, target);
        EXPECT_EQ(page.headers.value("x-content-type-options"), "nosniff");
        EXPECT_EQ(page.headers.value("x-frame-options"), "DENY");
        EXPECT_EQ(page.headers.value("content-security-policy"), policy);
    }
    EXPECT_EQ(httpGet(port, "/smb/search?q=jazz").headers.value("x-content-type-options"),
              "nosniff");
    const QByteArray html = get("/?q=evil");
    EXPECT_TRUE(html.contains(">evil\\u202E3pm.exe\\u200B.mp3</a>")) << html.constData();
    EXPECT_FALSE(html.contains("\xE2\x80\xAE"));
}

TEST_F(CrawledAnswersTest, SearchPageFiltersAndPages) {
    const QByteArray first = get("/?q=jazz&kind=all&minbitrate=0");
    const QByteArray all = QByteArray::number(libraryJazz + 10);
    EXPECT_TRUE(first.contains("of " + all + " (" + all + " files).</p>")) << "no two alike";
    const QByteArray good = get("/?q=jazz&kind=all&minbitrate=150");
    EXPECT_TRUE(good.contains("Songs 1 to 1 of 1 (1 file)."));
    EXPECT_TRUE(good.contains(
        "<a href=\"http://files.example:8080/my%20music/Jazz/B%20%26%20B.mp3\">B &amp; B.mp3</a>"));
    const QByteArray ftpOnly = get("/?q=jazz&kind=ftp");
    EXPECT_TRUE(ftpOnly.contains("href=\"ftp://walt@ftp.example:2121/pub/Jazz/Walt.mp3\""));
    EXPECT_FALSE(ftpOnly.contains("s3cret"));
    EXPECT_TRUE(get("/?q=jazz&kind=smb").contains("href=\"smb://192.0.2.11:1445/share/Jazz/"));
    EXPECT_EQ(httpGet(port, "/?q=jazz&kind=gopher").status, 400);
    EXPECT_EQ(httpGet(port, "/?q=jazz&minbitrate=fast").status, 400);
}

// A real browser loads the search page: its text as laid out and a picture of it.
TEST_F(CrawledAnswersTest, SearchPageInChromium) {
    const QString chromium = QStringLiteral("/usr/bin/chromium");
    if (!QFile::exists(chromium))
        GTEST_SKIP() << "chromium is not installed (see scripts/setup.sh)";
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/?q=jazz&kind=http&minbitrate=0").arg(port);
    auto run = [&](const QStringList& extra) {
        QProcess browser;
        browser.setProcessChannelMode(QProcess::SeparateChannels);
        browser.start(chromium, QStringList{"--headless", "--no-sandbox", "--disable-gpu",
                                            "--user-data-dir=" + home.file("chromium"),
                                            "--window-size=1200,800"} +
                                    extra + QStringList{url});
        EXPECT_TRUE(browser.waitForFinished(60000));
        return browser.readAllStandardOutput();
    };
    const QByteArray dom = run({"--dump-dom"});
    EXPECT_TRUE(dom.contains("<li><a href=\"https://secure.example/Jazz/Secure.mp3\">Secure.mp3"
                             "</a> <span class=\"src\">HTTPS https://secure.example/, 0.0 MB, "
                             "quality unknown</span><br><audio controls=\"\" preload=\"none\""))
        << dom.constData();
    EXPECT_TRUE(dom.contains("<td data-label=\"Title\"><a href=\"http://files.example:8080/"
                             "my%20music/Jazz/A%20%3C1%3E.mp3\">A &lt;1&gt;</a></td>"));
    EXPECT_TRUE(dom.contains(">192 kbit/s</td>"));
    // The page's policy lets its own script run: it made the column headers buttons.
    EXPECT_TRUE(dom.contains("<th scope=\"col\" data-sort=\"text\"><button type=\"button\">"
                             "Artist</button></th>"));
    run({"--screenshot=" + home.file("page.png")});
    QFile png(home.file("page.png"));
    ASSERT_TRUE(png.open(QIODevice::ReadOnly));
    EXPECT_GT(png.size(), 1000);
    EXPECT_EQ(png.read(8), QByteArray("\x89PNG\r\n\x1a\n"));
}

// The search page as JSON: the same files and figures, null where the quality is unknown.
// Hits of sources with a login point at the service's relay, as plain HTTP hits: the
// engines carry them, the listings no longer, and no page names the login.
TEST_F(CrawledAnswersTest, HitsOfSourcesWithALoginPointAtTheRelay) {
    QList<CrawlSource> crawled = sources;
    for (CrawlSource& source : crawled)
        if (source.url.host() == "192.0.2.10")
            source.credentialFile = home.file("smb-login");
    service->relayLogins(crawled);
    const QByteArray relay = "http://127.0.0.1:" + QByteArray::number(port) + "/relay/";

    QList<QByteArray> urls;
    for (int page = 1; page <= 4; ++page)
        for (const FoundLink& link :
             readFirstEngine(get("/cgi-bin/mp3asp/search.asp?since=&searchwords=jazz&page=" +
                                 QByteArray::number(page)))
                 .links)
            urls.append(link.url);
    ASSERT_EQ(urls.size(), libraryJazz + 4);
    const QList<QByteArray> hits = urls.mid(libraryJazz);
    const QRegularExpression relayed("^" + QRegularExpression::escape(relay) +
                                     "[0-9a-f]{16}/Jazz/(Walt|Smb)\\.mp3$");
    EXPECT_TRUE(relayed.match(hits[0]).captured(1) == "Walt") << hits[0].constData();
    EXPECT_EQ(hits.mid(1, 2), (QList<QByteArray>{
                                  "http://files.example:8080/my%20music/Jazz/A%20%3C1%3E.mp3",
                                  "http://files.example:8080/my%20music/Jazz/B%20%26%20B.mp3",
                              }));
    EXPECT_TRUE(relayed.match(hits[3]).captured(1) == "Smb") << hits[3].constData();

    const QByteArray ftp = get("/ftp/search?q=jazz&leech=n");
    EXPECT_FALSE(ftp.contains("walt") || ftp.contains("Walt"));
    EXPECT_TRUE(ftp.contains("Anon.mp3"));
    const QByteArray smb = get("/smb/search?q=jazz");
    EXPECT_FALSE(smb.contains("Smb.mp3"));
    EXPECT_TRUE(smb.contains("Local.mp3"));
    const QByteArray people = get("/?q=walt&format=json");
    EXPECT_FALSE(people.contains("walt@") || people.contains("s3cret"));
    EXPECT_TRUE(people.contains(hits[0]));

    // Only what the index holds of a relayed source.
    const QByteArray key = hits[0].mid(relay.size(), 16);
    for (const QByteArray& target :
         {"/relay/" + key + "/Jazz/Other.mp3", "/relay/" + key + "/Jazz/Anon.mp3",
          QByteArray("/relay/0123456789abcdef/Jazz/Walt.mp3"), QByteArray("/relay/x")})
        EXPECT_EQ(httpGet(port, target).status, 404) << target.constData();
}

TEST_F(CrawledAnswersTest, SearchPageAsJson) {
    const QJsonObject page =
        QJsonDocument::fromJson(get("/?q=jazz&kind=http&format=json")).object();
    EXPECT_EQ(page.value("total").toInt(), 3);
    const QJsonArray files = page.value("files").toArray();
    ASSERT_EQ(files.size(), 3);
    const QJsonObject known = files.at(1).toObject();
    EXPECT_EQ(known.value("kind").toString(), "http");
    EXPECT_EQ(known.value("name").toString(), "B & B.mp3");
    EXPECT_EQ(known.value("url").toString(),
              "http://files.example:8080/my%20music/Jazz/B%20%26%20B.mp3");
    EXPECT_EQ(known.value("size").toInt(), 5000);
    EXPECT_EQ(known.value("bitrate").toInt(), 192);
    EXPECT_EQ(known.value("mode").toString(), "CBR");
    EXPECT_EQ(known.value("channelMode").toString(), "Mono");
    EXPECT_EQ(known.value("verdict").toString(), "unknown");
    EXPECT_TRUE(files.at(0).toObject().value("bitrate").isNull());
    EXPECT_EQ(httpGet(port, "/?q=jazz&format=xml").status, 400);
}
