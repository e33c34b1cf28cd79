#include "crawl/CrawlSources.h"
#include "crawl/FolderPlan.h"
#include "crawl/HostLimits.h"
#include "crawl/ProgressBoard.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(CrawlSources, LinesGiveSourcesOrProblemsWithoutCredentials) {
    struct Row {
        QString line;
        QString id;      // empty: the line is refused
        QString problem; // what is said then
        QString credentials;
    };
    const QList<Row> rows = {
        {"http://Music.Example:8080/mp3", "http://music.example:8080/mp3/", "", ""},
        {"https://h/a%20b/", "https://h/a%20b/", "", ""},
        {"ftp://joe:secret@h/pub/", "ftp://h/pub/", "", ""},
        {"ftp://h", "ftp://h/", "", ""},
        {"smb://nas/music/rock credentials=/etc/pellmar/nas", "smb://nas/music/rock/", "",
         "/etc/pellmar/nas"},
        {"smb://joe:secret@nas/music", "",
         "smb://nas/music: an smb password belongs in a credentials file "
         "(credentials=/path/file), not in the URL",
         ""},
        {"gopher://h/", "", "gopher://h/: only http, https, ftp and smb are crawled", ""},
        {"http://h/a?x=1", "", "http://h/a?x=1: a folder URL has no query or fragment", ""},
        {"http://joe:pw@h/", "", "http://h/: http sources take no user name", ""},
        {"ftp://h/ credentials=/x", "", "ftp://h/: unknown setting \"credentials\"", ""},
        {"music", "", "\"music\" is not a URL with a host", ""},
        {"smb://nas:445/", "", "smb://nas:445/: an smb source names a share", ""},
        {"http://h/ password=hunter2", "", "http://h/: unknown setting \"password\"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line.toStdString());
        CrawlSource source;
        QString problem;
        const bool ok = CrawlSources::parseLine(row.line, &source, &problem);
        EXPECT_EQ(ok, !row.id.isEmpty());
        EXPECT_EQ(source.id, row.id);
        EXPECT_EQ(problem, row.problem);
        EXPECT_EQ(source.credentialFile, row.credentials);
    }
}

TEST(CrawlSources, FileSkipsCommentsAndNamesBadLines) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sources");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# my servers\n\nhttp://h/music/\n  ftp://u:pw@h/pub  \nsmb://u:pw@nas/m\n"
               "nonsense\nsmb://nas/m credentials=" +
               dir.filePath("creds").toUtf8() + "\n");
    file.close();
    QFile creds(dir.filePath("creds"));
    ASSERT_TRUE(creds.open(QIODevice::WriteOnly));
    creds.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const CrawlSources::Loaded loaded = CrawlSources::readFile(path);
    EXPECT_EQ(
        loaded.warnings,
        QStringList({"others may read the credentials file " + creds.fileName() +
                         " of smb://nas/m/ (chmod 600 " + creds.fileName() + ")",
                     "the sources file " + path +
                         " holds a password and others may read it (chmod 600 " + path + ")"}));
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    creds.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(CrawlSources::readFile(path).warnings, QStringList());
    ASSERT_EQ(loaded.sources.size(), 3);
    EXPECT_EQ(loaded.sources[0].id, "http://h/music/");
    EXPECT_EQ(loaded.sources[1].url.password(), "pw"); // kept for the walk, never shown
    EXPECT_EQ(loaded.problems,
              QStringList({path + " line 5: smb://nas/m: an smb password belongs in a "
                                  "credentials file (credentials=/path/file), not in the URL",
                           path + " line 6: \"nonsense\" is not a URL with a host"}));
    EXPECT_EQ(CrawlSources::readFile(dir.filePath("none")).problems.size(), 1);

    // The same server and folder with and without a login is one source: the second is said.
    QStringList problems;
    QList<CrawlSource> both = loaded.sources;
    ASSERT_TRUE(
        CrawlSources::parseLine("ftp://H/pub/", &both.emplace_back(), &problems.emplace_back()));
    problems.clear();
    EXPECT_EQ(CrawlSources::unique(both, &problems).size(), 3);
    EXPECT_EQ(problems, QStringList({"ftp://h/pub/ is named twice (a login does not make another "
                                     "source): the first is crawled"}));
}

TEST(CrawlSources, SubmittedSitesBecomeUrls) {
    EXPECT_EQ(CrawlSources::submittedSite("ftp", "files.example/pub"), "ftp://files.example/pub");
    EXPECT_EQ(CrawlSources::submittedSite("http", "http://h/m/"), "http://h/m/");
    EXPECT_EQ(CrawlSources::submittedSite("smb", "\\\\nas\\music"), "smb://nas/music");
    EXPECT_EQ(CrawlSources::submittedSite("mysmb", "10.0.0.5"), "");
    EXPECT_EQ(CrawlSources::submittedSite("http", "a b"), "");
}

TEST(HostLimits, RetryAfterReadsSecondsAndDatesWithinTheCap) {
    using namespace std::chrono;
    const QDateTime now(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC);
    struct Row {
        QByteArray value;
        long long wait;
    };
    const QList<Row> rows = {
        {"7", 7},
        {"  30 ", 30},
        {"100000", 300},
        {"Fri, 01 Mar 2024 12:01:30 GMT", 90},
        {"Fri, 01 Mar 2024 11:00:00 GMT", 0},
        {"Sat, 02 Mar 2024 12:00:00 GMT", 300},
        {"soon", 5},
        {"", 5},
        {"-3", 5},
    };
    for (const Row& row : rows)
        EXPECT_EQ(HostLimits::retryAfter(row.value, now, seconds(5), seconds(300)).count(),
                  row.wait)
            << row.value.constData();
}

TEST(HostLimits, CountsRequestsInFlightAndPauses) {
    using namespace std::chrono;
    HostLimits limits(2);
    const auto t0 = HostLimits::Clock::now();
    limits.started("h", t0);
    limits.started("h", t0);
    EXPECT_FALSE(limits.mayStart("h", t0));
    EXPECT_TRUE(limits.mayStart("other", t0));
    limits.ended("h");
    EXPECT_TRUE(limits.mayStart("h", t0));
    limits.holdBack("h", t0 + seconds(3));
    EXPECT_FALSE(limits.mayStart("h", t0 + seconds(2)));
    EXPECT_TRUE(limits.mayStart("h", t0 + seconds(3)));
    limits.setDelay("h", milliseconds(500));
    limits.started("h", t0 + seconds(4));
    limits.ended("h");
    EXPECT_FALSE(limits.mayStart("h", t0 + milliseconds(4400)));
    EXPECT_TRUE(limits.mayStart("h", t0 + milliseconds(4500)));

    // A refusal while two others were in flight: two at once from now on, never more.
    HostLimits learnt(4);
    EXPECT_FALSE(learnt.lowerLimit("h")) << "nothing else in flight: a pause, not a limit";
    for (int i = 0; i < 3; ++i)
        learnt.started("h", t0);
    learnt.ended("h"); // the refused one
    EXPECT_TRUE(learnt.lowerLimit("h"));
    EXPECT_FALSE(learnt.mayStart("h", t0));
    learnt.ended("h");
    EXPECT_TRUE(learnt.mayStart("h", t0));
    learnt.started("h", t0);
    EXPECT_FALSE(learnt.mayStart("h", t0));
}

// Percent escapes in a URL or a reason reach the summary line as they are.
TEST(ProgressBoard, SummaryLinesKeepPercentEscapes) {
    struct Row {
        QString url;
        bool stale;
        QString reason;
        QString start; // of the printed line, before the seconds
    };
    const QList<Row> rows = {
        {"http://h/%3Cnew%3E/", false, "", "crawl of http://h/%3Cnew%3E/ finished after "},
        {"http://h/%251%252/", true, "cannot list http://h/%251%252/: HTTP 500",
         "crawl of http://h/%251%252/ stopped early (cannot list http://h/%251%252/: HTTP 500) "
         "after "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.url.toStdString());
        CrawlSource source;
        QString problem;
        ASSERT_TRUE(CrawlSources::parseLine(row.url, &source, &problem));
        QStringList lines;
        ProgressBoard board({source}, [&](const QString& line) { lines << line; });
        board.started(0);
        board.update(0, [](CrawlProgress& p) { p.pages = 3; });
        board.ended(0, row.stale, row.reason);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(row.start)) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].endsWith(" s: 3 pages, 0 files, 0 heads, 0 KiB, 0 errors"))
            << lines[0].toStdString();
    }
}

TEST(CrawlSources, ProblemsKeepPercentSignsOfTheFileName) {
    QTemporaryDir folder(QDir::tempPath() + "/%1-%2-XXXXXX");
    const QString path = folder.filePath("sources");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("music\n");
    file.close();
    EXPECT_EQ(CrawlSources::readFile(path).problems,
              QStringList({path + " line 1: \"music\" is not a URL with a host"}));
}

// A recrawl keeps a file whose size and date are unchanged; one the user forces reads again
// those whose listing dates them to the minute only (a retag within the minute hides there).
TEST(FolderPlan, AForcedCrawlReadsAgainWhatTheListingCannotVouchFor) {
    const QDateTime minute(QDate(2024, 5, 1), QTime(10, 30), Qt::UTC);
    const QDateTime second(QDate(2024, 5, 1), QTime(10, 30, 17), Qt::UTC);
    const auto entry = [](const QString& name, const QDateTime& at) {
        RemoteEntry e;
        e.name = name;
        e.size = 1000;
        e.modified = at;
        return e;
    };
    const QList<RemoteEntry> entries = {entry("a.mp3", minute), entry("b.mp3", second)};
    QList<CrawledFile> old;
    for (const RemoteEntry& e : entries) {
        CrawledFile file;
        file.path = e.name;
        file.size = e.size;
        file.modified = e.modified;
        file.headRead = true;
        file.head.frame.quality.version = AudioQuality::kCurrentVersion;
        old << file;
    }
    const QByteArray fingerprint = FolderPlan::fingerprintOf(entries);
    EXPECT_TRUE(FolderPlan::make("", entries, old).needHead.isEmpty());
    EXPECT_TRUE(FolderPlan::keepsFolder(fingerprint, fingerprint, entries, false));
    EXPECT_EQ(FolderPlan::make("", entries, old, true).needHead, QList<int>({0}));
    EXPECT_FALSE(FolderPlan::keepsFolder(fingerprint, fingerprint, entries, true));
    EXPECT_TRUE(FolderPlan::keepsFolder(fingerprint, fingerprint, entries.mid(1), true));
}
