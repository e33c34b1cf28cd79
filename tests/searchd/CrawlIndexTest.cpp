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
        f.head.frame.quality.bitrate = QByteArray(bitrate).toInt();
        f.head.frame.quality.version = AudioQuality::kCurrentVersion;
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

QStringList paths(const QList<IndexedFile>& files) {
    QStringList names;
    for (const IndexedFile& f : files)
        names.append(f.path);
    return names;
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
    // The service relays the FTP source's files: they count as HTTP, and as FTP no more.
    onlyWeb.relayed = QStringList{ftp.id};
    EXPECT_EQ(
        found(index->searchCrawled(words("slow"), onlyWeb, 0, 10)),
        (QStringList{"a.example:Slowly.mp3", QStringLiteral("b.example:Caf\u00E9/Slow Motion.mp3"),
                     "b.example:Slow Burn.mp3"}));
    CrawlFilter relayedFtp;
    relayedFtp.schemes = {QStringLiteral("ftp")};
    relayedFtp.relayed = onlyWeb.relayed;
    EXPECT_EQ(index->countCrawled(words("slow"), relayedFtp), 0);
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

// A file as the reader finds it: the first frame's own rate, and the quality of the stream.
CrawledFile judged(const QString& path, RateMode mode, int average, Verdict verdict) {
    CrawledFile f = file(path, "128");
    AudioQuality& q = f.head.frame.quality;
    q.mode = mode;
    q.bitrate = average;
    q.verdict = verdict;
    q.sourceBitrate = verdict == Verdict::Transcoded ? 128 : 0;
    q.durationSeconds = 187.5;
    q.encoder = "LAME3.100";
    q.lowpassHz = 19500;
    q.cutoffHz = 16000;
    return f;
}

TEST_P(CrawlIndexTest, JudgesByTheAverageAndHidesTranscodes) {
    const qint64 crawl = index->beginCrawl(web);
    index->storeFolder(web, crawl, "", "fp",
                       {judged("song v6.mp3", RateMode::Vbr, 60, Verdict::Genuine),
                        judged("song v0.mp3", RateMode::Vbr, 152, Verdict::Unknown),
                        judged("song abr.mp3", RateMode::Abr, 151, Verdict::Genuine),
                        judged("song fake.mp3", RateMode::Cbr, 320, Verdict::Transcoded)});
    index->finishCrawl(web, crawl, {});
    CrawlFilter good;
    good.minBitrate = 128;
    EXPECT_EQ(found(index->searchCrawled(words("song"), good, 0, 10)),
              (QStringList{"b.example:song abr.mp3", "b.example:song fake.mp3",
                           "b.example:song v0.mp3"}));
    good.hideTranscodes = true;
    EXPECT_EQ(index->countCrawled(words("song"), good), 2);

    const CrawledHit fake = index->searchCrawled(words("fake"), {}, 0, 1).value(0);
    EXPECT_EQ(fake.bitrate, 320);
    const AudioQuality& q = fake.quality;
    EXPECT_EQ(std::tuple(q.verdict, q.sourceBitrate, q.durationSeconds, q.encoder, q.lowpassHz,
                         q.cutoffHz, q.version),
              std::tuple(Verdict::Transcoded, 128, 187.5, QByteArray("LAME3.100"), 19500, 16000,
                         AudioQuality::kCurrentVersion));
    const IndexedSource source = index->crawledSources().value(0);
    EXPECT_EQ(std::tuple(source.filesWithQuality, source.filesVariable, source.filesTranscoded),
              std::tuple(qint64(4), qint64(3), qint64(1)));
}

TEST_P(CrawlIndexTest, WalksReplaceKeepAndDropEntries) {
    qint64 crawl = index->beginCrawl(web);
    CrawledFile kept = file("a/Kept.mp3", "160", "Art", "Tit");
    kept.etag = "\"e1\"";
    kept.modified = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    index->storeFolder(web, crawl, "a", "fa", {kept, file("a/Kept.mp3"), file("b/Wrong.mp3")});
    index->storeFolder(web, crawl, "b", "fb", {file("b/Gone.mp3")});
    index->storeFolder(web, crawl, "c", "fc", {file("c/Old.mp3")});
    index->storeFolder(web, crawl, "d", "fd", {file("d/Deep.mp3")});
    index->storeFolder(web, crawl, "d/e", "fde", {file("d/e/Under.mp3")});
    index->storeFolder(web, crawl, "dx", "fdx", {file("dx/Beside.mp3")});
    index->finishCrawl(web, crawl, {});

    const QList<CrawledFile> back = index->folderFiles(web, "a");
    ASSERT_EQ(back.size(), 1) << "a path twice, or outside the folder, is stored once or not";
    EXPECT_EQ(std::tuple(back[0].etag, back[0].modified, back[0].head.artist, back[0].head.title),
              std::tuple(kept.etag, kept.modified, kept.head.artist, kept.head.title));
    EXPECT_EQ(std::tuple(back[0].head.frame.bitrate, back[0].head.frame.bitrateIndex,
                         back[0].head.frame.headerOffset, back[0].headRead),
              std::tuple(QByteArray("160"), 9, qint64(2058), true));
    EXPECT_EQ(index->folderFingerprint(web, "b"), "fb");
    EXPECT_EQ(index->folderFingerprint(web, "zz"), "");

    // Second walk: a is unchanged, c changed, b and dx are gone; d could not be listed, so
    // it keeps what lies below it, and only that.
    crawl = index->beginCrawl(web);
    EXPECT_EQ(crawl, 2);
    index->keepFolder(web, crawl, "a");
    index->storeFolder(web, crawl, "c", "fc2", {file("c/New.mp3")});
    index->keepSubtree(web, crawl, "d");
    index->finishCrawl(web, crawl, {1, 0});
    for (const auto& [word, count] :
         {std::pair("gone", 0), std::pair("old", 0), std::pair("deep", 1), std::pair("under", 1),
          std::pair("beside", 0)})
        EXPECT_EQ(index->countCrawled(words(word), {}), count) << word;
    EXPECT_EQ(index->folderFingerprint(web, "d/e"), "fde");

    crawl = index->beginCrawl(web);
    index->keepFolder(web, crawl, "a");
    index->keepFolder(web, crawl, "c");
    index->abandonCrawl(web, crawl, "the server went away");
    IndexedSource state = index->crawledSources().value(0);
    EXPECT_EQ(std::tuple(state.stale, state.running, state.lastError, state.files),
              std::tuple(true, false, QStringLiteral("the server went away"), qint64(4)));

    crawl = index->beginCrawl(web);
    EXPECT_TRUE(index->crawledSources().value(0).running);
    index->keepFolder(web, crawl, "a");
    index->keepFolder(web, crawl, "c");
    index->finishCrawl(web, crawl, {});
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
    index->finishCrawl(web, crawl, {});
    index->releaseSource(web, "a", true); // not a's any more: nothing happens
    EXPECT_EQ(index->claimSource(web, "a", seconds(60), start), Claim::HeldElsewhere);
    index->releaseSource(web, "b", true);
    EXPECT_EQ(index->claimSource(web, "a", seconds(60), start), Claim::DoneSince);
    const QDateTime later = index->leaseClock().addMSecs(1);
    EXPECT_EQ(index->claimSource(web, "a", seconds(60), later), Claim::Taken);

    index->releaseSource(ftp, "b", false); // given up, not done
    EXPECT_EQ(index->claimSource(ftp, "a", seconds(60), start), Claim::Taken);
    index->releaseSource(web, "a", true);
    EXPECT_EQ(index->claimSource(web, "b", seconds(60), {}), Claim::Taken)
        << "no time given: an earlier walk does not count";
    EXPECT_GE(index->leaseClock(), start);
}

// Matching, order and pages, the same in every engine.
TEST_P(CrawlIndexTest, MatchesOrdersAndPagesAlikeInEveryEngine) {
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
    EXPECT_EQ(found(index->searchCrawled({"b"}, all, 0, 10)),
              QStringList({"a.example:b 2.mp3", "b.example:B.mp3", "b.example:a/B b.mp3",
                           "b.example:b.mp3", "c.example:Ba.mp3"}));
    EXPECT_EQ(found(index->searchCrawled({"b"}, all, 2, 2)),
              QStringList({"b.example:a/B b.mp3", "b.example:b.mp3"}));
    EXPECT_EQ(index->countCrawled({"b"}, all), 5);
    CrawlFilter fast;
    fast.minBitrate = 128;
    fast.schemes = QStringList({"http", "ftp"});
    EXPECT_EQ(found(index->searchCrawled({"B"}, fast, 0, 10)),
              QStringList({"b.example:B.mp3", "b.example:a/B b.mp3", "b.example:b.mp3"}));
    EXPECT_EQ(index->countCrawled({"b"}, fast), 3);
    EXPECT_EQ(index->countCrawled({"marla", "b"}, fast), 1);
    const QList<CrawledHit> one = index->searchCrawled({"2"}, all, 0, 10);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].sourceUrl.toString(), "ftp://walt@a.example:2121/pub/");
    EXPECT_EQ(std::tuple(one[0].hasQuality, one[0].bitrate, one[0].size),
              std::tuple(false, 0, qint64(1007)));
}

TEST_P(CrawlIndexTest, WalksKeepFoldersExactlyAndReportTheirEnd) {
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

    index->finishCrawl(web, crawl, {});
    crawl = index->beginCrawl(web);
    index->keepFolder(web, crawl, "a");
    index->keepSubtree(web, crawl, "b");
    index->finishCrawl(web, crawl, {2, 3});
    EXPECT_EQ(index->countCrawled({"gone"}, CrawlFilter()), 1);
    QList<IndexedSource> sources = index->crawledSources();
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(
        std::tuple(sources[0].url, sources[0].lastCrawl, sources[0].lastError, sources[0].folders,
                   sources[0].files, sources[0].filesWithQuality),
        std::tuple(QString("http://b.example/music/"), qint64(2),
                   QString("2 folders could not be read (kept with what lies below them); 3 files "
                           "could not be read (kept as they were)"),
                   qint64(2), qint64(3), qint64(1)));
    crawl = index->beginCrawl(web);
    index->keepFolder(web, crawl, "a");
    index->finishCrawl(web, crawl, {});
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

TEST_P(CrawlIndexTest, SubmissionsComeBackOldestFirst) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    index->addSubmission({"ftp", "ftp://x.example/", "10.0.0.1", when}, 10);
    index->addSubmission({"mysmb", "10.0.0.2", "10.0.0.2", when.addSecs(5)}, 10);
    const QList<Submission> list = index->submissions();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(std::tuple(list[0].kind, list[0].site, list[0].from, list[0].received),
              std::tuple(QString("ftp"), QString("ftp://x.example/"), QString("10.0.0.1"), when));
    EXPECT_EQ(list[1].received, when.addSecs(5));
}

TEST_P(CrawlIndexTest, OnlyTheNewestSubmissionsAreKept) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    for (int i = 1; i <= 5; ++i)
        index->addSubmission({"smb", QString::number(i), "10.0.0.1", when}, 3);
    auto sites = [](const QList<Submission>& list) {
        QStringList names;
        for (const Submission& submission : list)
            names.append(submission.site);
        return names.join(',');
    };
    EXPECT_EQ(sites(index->submissions()), "3,4,5");
    EXPECT_EQ(index->submissionCount(), 3);
    EXPECT_EQ(sites(index->latestSubmissions(0, 2)), "5,4");
    EXPECT_EQ(sites(index->latestSubmissions(2, 2)), "3");
}

INSTANTIATE_TEST_SUITE_P(Engines, CrawlIndexTest, testing::ValuesIn(indexEngineNames()),
                         indexEngineName);
