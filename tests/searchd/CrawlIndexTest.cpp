#include "support/IndexEngines.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

CrawlSource source(const char* url) {
    const QUrl parsed(QString::fromUtf8(url));
    return {IndexedSource::shownUrl(parsed), parsed, {}};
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

QStringList found(const QList<CrawledHit>& hits) {
    QStringList list;
    for (const CrawledHit& hit : hits)
        list.append(hit.sourceUrl.host() + QLatin1Char(':') + hit.path);
    return list;
}

QStringList words(const char* text) {
    return QString::fromUtf8(text).split(QLatin1Char(' '));
}

class CrawlIndexTest : public ::testing::TestWithParam<std::string> {
protected:
    TempHome home;
    IndexSettings settings = freshIndexSettings(GetParam(), home.path());
    std::unique_ptr<ServiceIndex> index = openServiceIndex(settings);
    CrawlSource web = source("http://b.example/music/");
    CrawlSource ftp = source("ftp://walt:secret@a.example:2121/pub/");

    void reopen() {
        index.reset();
        index = openServiceIndex(settings);
    }
};

} // namespace

TEST_P(CrawlIndexTest, FindsFilesBySourceAndPathWithFilters) {
    const qint64 crawl = index->beginCrawl(web);
    index->storeFolder(web, crawl, "", "fp", {file("Slow Burn.mp3", "192", "Marla Quinn")});
    index->storeFolder(web, crawl, QStringLiteral("Caf\u00E9"), "fp2",
                       {file(QStringLiteral("Caf\u00E9/Glass.mp3"), "128"),
                        file(QStringLiteral("Caf\u00E9/Slow Motion.mp3"))});
    const qint64 other = index->beginCrawl(ftp);
    index->storeFolder(ftp, other, "", "fp", {file("Slowly.mp3", "320")});

    EXPECT_EQ(
        found(index->searchCrawled(words("SLOW"), {}, 0, 10)),
        (QStringList{"a.example:Slowly.mp3", QStringLiteral("b.example:Caf\u00E9/Slow Motion.mp3"),
                     "b.example:Slow Burn.mp3"}));
    EXPECT_EQ(found(index->searchCrawled(words("slow"), {}, 1, 1)),
              QStringList{QStringLiteral("b.example:Caf\u00E9/Slow Motion.mp3")});
    EXPECT_EQ(found(index->searchCrawled(words("cafe gla"), {}, 0, 10)).size(), 1)
        << "accents, folders";
    EXPECT_EQ(found(index->searchCrawled(words("quinn burn"), {}, 0, 10)).size(), 1) << "artist";
    EXPECT_EQ(found(index->searchCrawled(words("mp3"), {}, 0, 10)).size(), 0) << "no extension";

    CrawlFilter onlyWeb;
    onlyWeb.schemes = {QStringLiteral("http")};
    EXPECT_EQ(index->countCrawled(words("slow"), onlyWeb), 2);
    CrawlFilter good;
    good.minBitrate = 192;
    EXPECT_EQ(found(index->searchCrawled(words("slow"), good, 0, 10)),
              (QStringList{"a.example:Slowly.mp3", "b.example:Slow Burn.mp3"}));

    const CrawledHit hit = index->searchCrawled(words("slowly"), {}, 0, 1).value(0);
    EXPECT_EQ(hit.sourceUrl.toString(), "ftp://walt@a.example:2121/pub/") << "login, no password";
    EXPECT_EQ(hit.size, 1010);
    EXPECT_EQ(std::tuple(hit.hasQuality, hit.bitrate, hit.sampleRate, hit.mode),
              std::tuple(true, 320, 44100, QStringLiteral("Joint Stereo")));
}

TEST_P(CrawlIndexTest, WalksReplaceKeepAndDropEntries) {
    qint64 crawl = index->beginCrawl(web);
    CrawledFile kept = file("a/Kept.mp3", "160", "Art", "Tit");
    kept.etag = "\"e1\"";
    kept.modified = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    index->storeFolder(web, crawl, "a", "fa", {kept, file("a/Kept.mp3"), file("b/Wrong.mp3")});
    index->storeFolder(web, crawl, "b", "fb", {file("b/Gone.mp3")});
    index->storeFolder(web, crawl, "c", "fc", {file("c/Old.mp3")});
    index->finishCrawl(web, crawl, 0);

    const QList<CrawledFile> back = index->folderFiles(web, "a");
    ASSERT_EQ(back.size(), 1) << "a path twice, or outside the folder, is stored once or not";
    EXPECT_EQ(std::tuple(back[0].etag, back[0].modified, back[0].head.artist, back[0].head.title),
              std::tuple(kept.etag, kept.modified, kept.head.artist, kept.head.title));
    EXPECT_EQ(std::tuple(back[0].head.frame.bitrate, back[0].head.frame.bitrateIndex,
                         back[0].head.frame.headerOffset, back[0].headRead),
              std::tuple(QByteArray("160"), 9, qint64(2058), true));
    EXPECT_EQ(index->folderFingerprint(web, "b"), "fb");
    EXPECT_EQ(index->folderFingerprint(web, "zz"), "");

    // Second walk: a is unchanged, c changed, b is gone; one folder failed.
    crawl = index->beginCrawl(web);
    EXPECT_EQ(crawl, 2);
    index->keepFolder(web, crawl, "a");
    index->storeFolder(web, crawl, "c", "fc2", {file("c/New.mp3")});
    index->finishCrawl(web, crawl, 1);
    EXPECT_EQ(index->countCrawled(words("gone"), {}), 1) << "a walk with errors removes nothing";
    EXPECT_EQ(index->countCrawled(words("old"), {}), 0) << "a stored folder's files are replaced";

    crawl = index->beginCrawl(web);
    index->keepFolder(web, crawl, "a");
    index->keepFolder(web, crawl, "c");
    index->abandonCrawl(web, crawl, "the server went away");
    IndexedSource state = index->crawledSources().value(0);
    EXPECT_EQ(std::tuple(state.stale, state.running, state.lastError, state.files),
              std::tuple(true, false, QStringLiteral("the server went away"), qint64(3)));

    crawl = index->beginCrawl(web);
    EXPECT_TRUE(index->crawledSources().value(0).running);
    index->keepFolder(web, crawl, "a");
    index->keepFolder(web, crawl, "c");
    index->finishCrawl(web, crawl, 0);
    state = index->crawledSources().value(0);
    EXPECT_EQ(std::tuple(state.folders, state.files, state.filesWithQuality, state.stale,
                         state.lastError, state.lastCrawl),
              std::tuple(qint64(2), qint64(2), qint64(1), false, QString(), qint64(4)));
    EXPECT_EQ(found(index->searchCrawled(words("new"), {}, 0, 5)),
              QStringList{"b.example:c/New.mp3"});
    EXPECT_EQ(index->countCrawled(words("gone"), {}), 0);
}

TEST_P(CrawlIndexTest, SurvivesRestartsAndHidesPasswords) {
    const qint64 crawl = index->beginCrawl(ftp);
    index->storeFolder(ftp, crawl, "", "fp", {file("Track.mp3")});
    reopen(); // the walk never ended
    const QList<IndexedSource> sources = index->crawledSources();
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(std::tuple(sources[0].url, sources[0].kind, sources[0].stale, sources[0].running,
                         sources[0].lastError),
              std::tuple(QStringLiteral("ftp://a.example:2121/pub/"), QStringLiteral("ftp"), true,
                         false, QStringLiteral("the service stopped during the walk")));
    EXPECT_EQ(index->countCrawled(words("track"), {}), 1);
    EXPECT_EQ(index->beginCrawl(ftp), 2);
}

// The crawler writes folders of five files while searches run: a search sees whole folders.
TEST_P(CrawlIndexTest, ReadersNeverSeeHalfAFolder) {
    const qint64 crawl = index->beginCrawl(web);
    std::thread writer([&] {
        for (int folder = 0; folder < 40; ++folder) {
            QList<CrawledFile> files;
            const QString name = QStringLiteral("f%1").arg(folder);
            for (int i = 0; i < 5; ++i)
                files.append(file(name + QStringLiteral("/Song %1.mp3").arg(i)));
            index->storeFolder(web, crawl, name, "x", files);
        }
    });
    for (int count = 0; count < 200; count = index->countCrawled(words("song"), {}))
        ASSERT_EQ(count % 5, 0);
    writer.join();
    EXPECT_EQ(index->countCrawled(words("song"), {}), 200);
}

// Two crawlers of one index: a source is walked by one holder at a time, a lease that runs
// out passes to the other, and a source done since a crawl began is not walked again.
TEST_P(CrawlIndexTest, LeasesKeepOneCrawlerPerSource) {
    using Claim = SourceLeases::Claim;
    using std::chrono::seconds;
    const QDateTime start = index->leaseClock();
    EXPECT_EQ(index->claimSource(web, "a", seconds(60), start), Claim::Taken);
    EXPECT_EQ(index->claimSource(web, "b", seconds(60), start), Claim::HeldElsewhere);
    EXPECT_EQ(index->claimSource(web, "a", seconds(60), start), Claim::Taken) << "its own lease";
    EXPECT_EQ(index->claimSource(ftp, "b", seconds(60), start), Claim::Taken);
    EXPECT_TRUE(index->renewSource(web, "a", seconds(60)));
    EXPECT_FALSE(index->renewSource(web, "b", seconds(60)));

    const qint64 crawl = index->beginCrawl(web);
    reopen(); // another service starts on the index while a walks web
    EXPECT_TRUE(index->crawledSources().value(0).running) << "a live lease keeps the walk";

    EXPECT_TRUE(index->renewSource(web, "a", seconds(0))); // a's lease runs out
    EXPECT_EQ(index->claimSource(web, "b", seconds(60), start), Claim::Taken);
    EXPECT_FALSE(index->renewSource(web, "a", seconds(60))) << "a must stop writing";
    index->finishCrawl(web, crawl, 0);
    index->releaseSource(web, "a", true); // not a's any more: nothing happens
    EXPECT_EQ(index->claimSource(web, "a", seconds(60), start), Claim::HeldElsewhere);
    index->releaseSource(web, "b", true);
    EXPECT_EQ(index->claimSource(web, "a", seconds(60), start), Claim::DoneSince);
    const QDateTime later = index->leaseClock().addMSecs(1);
    EXPECT_EQ(index->claimSource(web, "a", seconds(60), later), Claim::Taken);

    index->releaseSource(ftp, "b", false); // given up, not done
    EXPECT_EQ(index->claimSource(ftp, "a", seconds(60), start), Claim::Taken);
}

INSTANTIATE_TEST_SUITE_P(Engines, CrawlIndexTest, testing::ValuesIn(indexEngineNames()),
                         indexEngineName);
