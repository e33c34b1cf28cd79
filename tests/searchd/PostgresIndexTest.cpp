#include "searchd/index/postgres/PostgresIndex.h"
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
    return {IndexedSource::shownUrl(parsed), parsed, {}};
}

CrawledFile file(const QString& path) {
    CrawledFile f;
    f.path = path;
    f.size = 1000;
    return f;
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
                                 "this pellmar-searchd knows up to 3")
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
              "3");
    first->changeLibrary({{{"a.mp3", 1, "", ""}, 0}}, {});
    EXPECT_EQ(second->libraryFileCount(), 1);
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
