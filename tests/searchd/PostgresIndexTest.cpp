#include "searchd/PostgresIndex.h"
#include "support/IndexEngines.h"
#include "support/PrivatePostgres.h"

#include <QFile>
#include <QTemporaryFile>
#include <QThread>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

CrawlSource source(const char* url) {
    const QUrl parsed(QString::fromUtf8(url));
    return {parsed.toString(QUrl::RemoveUserInfo | QUrl::FullyEncoded), parsed, {}};
}

CrawledFile file(const QString& path, const char* bitrate = nullptr, const QString& artist = {},
                 const QString& title = {}) {
    CrawledFile f;
    f.path = path;
    f.size = 1000 + path.size();
    f.headRead = bitrate != nullptr;
    f.head.frame.error = bitrate ? QByteArray() : QByteArray("not read");
    if (bitrate) {
        f.head.frame.bitrate = bitrate;
        f.head.frame.sampleRate = "44100";
        f.head.frame.mode = "Joint Stereo";
        f.head.frame.bitrateIndex = 9;
        f.head.frame.headerOffset = 2058;
    }
    f.head.artist = artist;
    f.head.title = title;
    return f;
}

QStringList hitNames(const QList<CrawledHit>& hits) {
    QStringList names;
    for (const CrawledHit& hit : hits)
        names.append(hit.sourceUrl.host() + QLatin1Char(':') + hit.path);
    return names;
}

QStringList paths(const QList<IndexedFile>& files) {
    QStringList names;
    for (const IndexedFile& f : files)
        names.append(f.path);
    return names;
}

IndexSettings settingsFor(const QString& conninfo) {
    IndexSettings settings;
    settings.postgresUrl = conninfo;
    return settings;
}

// Standard error into a file while it lives, to read what the index said there.
class CapturedStderr {
public:
    CapturedStderr() {
        m_file.open();
        std::fflush(stderr);
        m_saved = dup(2);
        dup2(m_file.handle(), 2);
    }
    ~CapturedStderr() { restore(); }
    QStringList lines() {
        restore();
        QFile read(m_file.fileName());
        read.open(QIODevice::ReadOnly);
        return QString::fromUtf8(read.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    void restore() {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

class PostgresIndexTest : public ::testing::Test {
protected:
    PrivatePostgres& cluster = PrivatePostgres::shared();
    QString database = freshIndexSettings("postgres", QString()).postgresUrl;
    std::unique_ptr<PostgresIndex> index = std::make_unique<PostgresIndex>(settingsFor(database));
    CrawlSource web = source("http://b.example/music/");
    CrawlSource ftp = source("ftp://walt:secret@a.example:2121/pub/");
};

} // namespace

TEST(PostgresIndexSettings, APasswordInTheConnectionStringIsRefused) {
    for (const char* conninfo : {"host=/nowhere dbname=music password=secret",
                                 "postgresql://walt:secret@db.example/music"}) {
        try {
            PostgresIndex index(settingsFor(QString::fromUtf8(conninfo)));
            ADD_FAILURE() << conninfo << " was taken";
        } catch (const ServiceError& e) {
            EXPECT_STREQ(e.what(),
                         "put the database password in PGPASSFILE or PGPASSWORD, not in --database")
                << conninfo;
        }
    }
}

TEST_F(PostgresIndexTest, NamesItsDatabaseAndRefusesANewerSchema) {
    const QString name = database.section(QLatin1String("dbname="), 1);
    const QString host = database.section(QLatin1Char('\''), 1, 1);
    EXPECT_EQ(index->description(), QStringLiteral("PostgreSQL database %1 on %2").arg(name, host));
    cluster.sql(database, QStringLiteral("UPDATE pellmar_schema SET version = 7"));
    try {
        PostgresIndex newer(settingsFor(database));
        ADD_FAILURE() << "a newer schema was taken";
    } catch (const ServiceError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("the index in PostgreSQL database %1 on %2 has schema version 7; "
                                 "this pellmar-searchd knows up to 1")
                      .arg(name, host));
    }
}

TEST(PostgresIndexSchema, TwoServicesOpeningOneDatabaseAtOnceMakeTheSchemaOnce) {
    PrivatePostgres& cluster = PrivatePostgres::shared();
    const QString database = cluster.freshDatabase();
    std::unique_ptr<PostgresIndex> first, second;
    std::thread other([&] { second = std::make_unique<PostgresIndex>(settingsFor(database)); });
    first = std::make_unique<PostgresIndex>(settingsFor(database));
    other.join();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(cluster.sql(database, QStringLiteral("SELECT string_agg(version::text, ',') "
                                                   "FROM pellmar_schema")),
              "1");
    first->changeLibrary({{{"a.mp3", 1, "", ""}, 0}}, {});
    EXPECT_EQ(second->libraryFileCount(), 1);
}

TEST_F(PostgresIndexTest, LeasesPassBetweenHolders) {
    const QDateTime start = index->leaseClock();
    using Claim = SourceLeases::Claim;
    const auto claim = [&](const char* holder, int seconds, const QDateTime& since = {}) {
        return index->claimSource(web, QString::fromUtf8(holder), std::chrono::seconds(seconds),
                                  since);
    };
    EXPECT_EQ(claim("a", 60), Claim::Taken);
    EXPECT_EQ(claim("b", 60), Claim::HeldElsewhere);
    EXPECT_EQ(claim("a", 60), Claim::Taken); // its own lease again
    EXPECT_TRUE(index->renewSource(web, "a", std::chrono::seconds(60)));
    EXPECT_FALSE(index->renewSource(web, "b", std::chrono::seconds(60)));
    EXPECT_TRUE(index->renewSource(web, "a", std::chrono::seconds(0))); // runs out now
    EXPECT_EQ(claim("b", 60), Claim::Taken);
    EXPECT_FALSE(index->renewSource(web, "a", std::chrono::seconds(60)));
    index->releaseSource(web, "a", true); // not a's: nothing happens
    EXPECT_EQ(claim("a", 60, start), Claim::HeldElsewhere);
    index->releaseSource(web, "b", true);
    EXPECT_FALSE(index->renewSource(web, "b", std::chrono::seconds(60)));
    EXPECT_EQ(claim("a", 60, start), Claim::DoneSince);
    EXPECT_EQ(claim("a", 60, index->leaseClock().addMSecs(1)), Claim::Taken);
    index->releaseSource(web, "a", false);
    EXPECT_EQ(claim("b", 60), Claim::Taken); // no time given: an earlier walk does not count
    EXPECT_EQ(claim("a", 60, start), Claim::DoneSince);
    EXPECT_EQ(index->claimSource(ftp, "a", std::chrono::seconds(60), start), Claim::Taken);
    EXPECT_GE(index->leaseClock(), start);
}

// The pages SQLite gives for the same calls: the same words match, in the same order.
TEST_F(PostgresIndexTest, AnswersLikeTheSqliteEngine) {
    const QString longWord(230, QLatin1Char('x'));
    index->changeLibrary({{{"Rock/Café Lumière.mp3", 10, "Marla Quinn", "Dawn"}, 5},
                          {{"b.mp3", 11, "", ""}, 6},
                          {{"Jazz/" + longWord + ".mp3", 12, "", ""}, 7},
                          {{"Quinn's Lumen.mp3", 13, "", "Ballad"}, 8},
                          {{"+.mp3", 15, "", ""}, 9}}, // no word at all
                         {});
    // Replacing a file keeps its place; a new one comes last; a dropped one goes.
    index->changeLibrary({{{"Rock/Café Lumière.mp3", 20, "Marla Quinn", "Dusk"}, 9},
                          {{"z/Lumi.mp3", 14, "", ""}, 1}},
                         {"b.mp3"});
    EXPECT_EQ(paths(index->searchLibrary({"LUM"}, 0, 10)),
              QStringList({"Rock/Café Lumière.mp3", "Quinn's Lumen.mp3", "z/Lumi.mp3"}));
    EXPECT_EQ(paths(index->searchLibrary({"lum"}, 1, 1)), QStringList({"Quinn's Lumen.mp3"}));
    EXPECT_EQ(paths(index->searchLibrary({"lumi"}, 0, 10)),
              QStringList({"Rock/Café Lumière.mp3", "z/Lumi.mp3"}));
    EXPECT_EQ(index->countLibrary({"Cafe", "quin"}), 1);
    EXPECT_EQ(index->countLibrary({"dawn"}), 0);
    EXPECT_EQ(index->countLibrary({"quinn", "s"}), 1); // "Quinn's" is "quinn" and "s"
    EXPECT_EQ(index->countLibrary({longWord}), 1);     // both sides cut to 200 characters
    EXPECT_EQ(index->countLibrary({"xxx"}), 1);
    EXPECT_EQ(index->countLibrary({"'", "-"}), 0); // no word left: no match
    EXPECT_EQ(index->searchLibrary({""}, 0, 10).size(), 0);
    EXPECT_EQ(index->libraryFileCount(), 5);
    EXPECT_EQ(index->libraryStamps().value("Rock/Café Lumière.mp3").modified, 9);

    const CrawlSource smb = source("smb://c.example/share/");
    const qint64 crawl = index->beginCrawl(web);
    index->storeFolder(web, crawl, "", "fp",
                       {file("b.mp3", "128", "Marla Quinn"), file("B.mp3", "320"),
                        file("a/x.mp3", "320"), file("b.mp3", "64")});
    index->storeFolder(web, crawl, "a", "fa", {file("a/B b.mp3", "192")});
    index->storeFolder(ftp, index->beginCrawl(ftp), "", "fp", {file("b 2.mp3")});
    index->storeFolder(smb, index->beginCrawl(smb), "", "fp", {file("Ba.mp3", "96")});
    const CrawlFilter all;
    EXPECT_EQ(hitNames(index->searchCrawled({"b"}, all, 0, 10)),
              QStringList({"a.example:b 2.mp3", "b.example:B.mp3", "b.example:a/B b.mp3",
                           "b.example:b.mp3", "c.example:Ba.mp3"}));
    EXPECT_EQ(hitNames(index->searchCrawled({"b"}, all, 2, 2)),
              QStringList({"b.example:a/B b.mp3", "b.example:b.mp3"}));
    EXPECT_EQ(index->countCrawled({"b"}, all), 5);
    CrawlFilter fast;
    fast.minBitrate = 128;
    fast.schemes = QStringList({"http", "ftp"});
    EXPECT_EQ(hitNames(index->searchCrawled({"B"}, fast, 0, 10)),
              QStringList({"b.example:B.mp3", "b.example:a/B b.mp3", "b.example:b.mp3"}));
    EXPECT_EQ(index->countCrawled({"b"}, fast), 3);
    EXPECT_EQ(index->countCrawled({"marla", "b"}, fast), 1);
    const QList<CrawledHit> one = index->searchCrawled({"2"}, all, 0, 10);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].sourceUrl.toString(), "ftp://walt@a.example:2121/pub/");
    EXPECT_EQ(std::tuple(one[0].hasQuality, one[0].bitrate, one[0].size),
              std::tuple(false, 0, qint64(1007)));
}

TEST_F(PostgresIndexTest, WalksKeepFoldersExactlyAndReportTheirEnd) {
    CrawledFile kept = file("a/Kept.mp3", "256", QStringLiteral("Zoë"), "Title");
    kept.modified = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    kept.etag = QByteArray("\"e\0\xff\"", 5);
    kept.head.frame.padding = 1;
    kept.head.frame.fileSize = 4000000;
    qint64 crawl = index->beginCrawl(web);
    EXPECT_EQ(crawl, 1);
    index->storeFolder(web, crawl, "a", QByteArray("f\0a", 3),
                       {kept, file("b/Elsewhere.mp3"), file("a/"), file("a/Second.mp3")});
    index->storeFolder(web, crawl, "b", "fb", {file("b/Gone.mp3")});
    EXPECT_EQ(index->folderFingerprint(web, "a"), QByteArray("f\0a", 3));
    EXPECT_EQ(index->folderFingerprint(web, "none"), QByteArray());
    const QList<CrawledFile> files = index->folderFiles(web, "a");
    ASSERT_EQ(files.size(), 2);
    const CrawledFile& back = files[0];
    EXPECT_EQ(std::tuple(back.path, back.size, back.modified, back.etag, back.headRead),
              std::tuple(kept.path, kept.size, kept.modified, kept.etag, true));
    EXPECT_EQ(std::tuple(back.head.artist, back.head.title), std::tuple(kept.head.artist, "Title"));
    const FrameHeader& f = back.head.frame;
    EXPECT_EQ(std::tuple(f.error, f.bitrate, f.sampleRate, f.mode, f.bitrateIndex, f.padding,
                         f.fileSize, f.headerOffset),
              std::tuple(QByteArray(), QByteArray("256"), QByteArray("44100"),
                         QByteArray("Joint Stereo"), 9, 1, qint64(4000000), qint64(2058)));
    EXPECT_EQ(files[1].head.frame.error, "not read");

    index->finishCrawl(web, crawl, 0);
    crawl = index->beginCrawl(web);
    index->keepFolder(web, crawl, "a");
    index->finishCrawl(web, crawl, 2); // errors: nothing leaves
    EXPECT_EQ(index->countCrawled({"gone"}, CrawlFilter()), 1);
    QList<IndexedSource> sources = index->crawledSources();
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(std::tuple(sources[0].url, sources[0].lastCrawl, sources[0].lastError,
                         sources[0].folders, sources[0].files, sources[0].filesWithQuality),
              std::tuple(QString("http://b.example/music/"), qint64(2),
                         QString("2 folders could not be read; nothing was removed"), qint64(2),
                         qint64(3), qint64(1)));
    crawl = index->beginCrawl(web);
    index->keepFolder(web, crawl, "a");
    index->finishCrawl(web, crawl, 0);
    EXPECT_EQ(index->countCrawled({"gone"}, CrawlFilter()), 0);
    EXPECT_EQ(index->folderFingerprint(web, "b"), QByteArray());
    EXPECT_EQ(index->countCrawled({"kept"}, CrawlFilter()), 1);

    index->beginCrawl(ftp);
    index->abandonCrawl(ftp, 1, QString(600, QLatin1Char('r')));
    sources = index->crawledSources();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(std::tuple(sources[0].url, sources[0].stale, sources[0].running,
                         sources[0].lastError.size(), sources[1].stale, sources[1].running),
              std::tuple(QString("ftp://a.example:2121/pub/"), true, false, 500, false, false));
    EXPECT_TRUE(sources[1].lastFinished.isValid() && sources[1].lastStarted.isValid());
}

TEST_F(PostgresIndexTest, AServiceThatStartsMarksOnlyUnheldWalksStale) {
    index->beginCrawl(web);
    index->beginCrawl(ftp);
    EXPECT_EQ(index->claimSource(ftp, "crawler", std::chrono::seconds(600), {}),
              SourceLeases::Claim::Taken);
    PostgresIndex second(settingsFor(database));
    const QList<IndexedSource> sources = second.crawledSources();
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(
        std::tuple(sources[0].running, sources[1].running, sources[1].stale, sources[1].lastError),
        std::tuple(true, false, true, QString("the service stopped during the walk")));
}

TEST_F(PostgresIndexTest, SubmissionsComeBackOldestFirst) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    index->addSubmission({"ftp", "ftp://x.example/", "10.0.0.1", when});
    index->addSubmission({"mysmb", "10.0.0.2", "10.0.0.2", when.addSecs(5)});
    const QList<Submission> list = index->submissions();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(std::tuple(list[0].kind, list[0].site, list[0].from, list[0].received),
              std::tuple(QString("ftp"), QString("ftp://x.example/"), QString("10.0.0.1"), when));
    EXPECT_EQ(list[1].received, when.addSecs(5));
}

TEST(PostgresIndexOutage, CallsFailAtOnceWhileTheServerIsDownAndRecoverByThemselves) {
    PrivatePostgres cluster;
    const CrawlSource web = source("http://b.example/music/");
    PostgresIndex index(settingsFor(cluster.freshDatabase()));
    const qint64 crawl = index.beginCrawl(web);
    index.storeFolder(web, crawl, "a", "fa", {file("a/One.mp3"), file("a/Two.mp3")});

    QStringList said;
    {
        CapturedStderr captured;
        cluster.stop();
        EXPECT_THROW(index.searchCrawled({"one"}, CrawlFilter(), 0, 10), IndexUnavailable);
        EXPECT_THROW(index.countLibrary({"one"}), IndexUnavailable);
        EXPECT_THROW(index.storeFolder(web, crawl, "a", "fa2", {file("a/Three.mp3")}),
                     IndexUnavailable);
        EXPECT_THROW(index.beginCrawl(web), IndexUnavailable);
        cluster.start();
        int answered = -1;
        for (int tries = 0; tries < 600 && answered < 0; ++tries) {
            try {
                answered = index.countCrawled({"one"}, CrawlFilter());
            } catch (const IndexUnavailable&) {
                QThread::msleep(50);
            }
        }
        EXPECT_EQ(answered, 1);
        said = captured.lines();
    }
    ASSERT_EQ(said.size(), 2) << said.join('\n').toStdString();
    EXPECT_TRUE(said[0].startsWith("pellmar-searchd: the index is unreachable: "))
        << said[0].toStdString();
    EXPECT_TRUE(said[0].endsWith("; trying again by itself")) << said[0].toStdString();
    EXPECT_EQ(said[1], "pellmar-searchd: the index is reachable again");
    QStringList stored;
    for (const CrawledFile& f : index.folderFiles(web, "a"))
        stored.append(f.path);
    EXPECT_EQ(stored, QStringList({"a/One.mp3", "a/Two.mp3"}));
    EXPECT_EQ(index.folderFingerprint(web, "a"), "fa");
}
