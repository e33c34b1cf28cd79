#include "support/DownloadHelpers.h"
#include "support/EventLoopWait.h"
#include "support/FreePort.h"
#include "support/ScriptedServer.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray err;
};

// pellmar-cli download with a single try per job.
CliRun RunDownload(const TempHome& home, const QStringList& args) {
    home.write("Pellmar.ini", "[Options]\r\nRetryCount=0\r\n");
    QProcess process;
    process.start(PELLMAR_CLI, QStringList{"download"} + args);
    process.waitForFinished(30000);
    return {process.exitCode(), process.readAllStandardError()};
}

// The standard error of a run up to its closing speed line.
QByteArray Lines(const QByteArray& err) {
    return err.left(err.lastIndexOf('\n', err.size() - 2) + 1);
}

// Standard error with each closing speed line cut to its byte count, which is exact.
QByteArray WithoutSpeeds(const QByteArray& err) {
    return QString::fromUtf8(err)
        .replace(QRegularExpression("^(\\d+ bytes) in \\d+\\.\\d s, \\d+\\.\\d\\d kb/s$",
                                    QRegularExpression::MultilineOption),
                 "\\1")
        .toUtf8();
}

// The Range line of each request, empty for none.
QList<QByteArray> RangesAsked(const ScriptedServer& server) {
    QList<QByteArray> ranges;
    for (const QByteArray& request : server.requests()) {
        const qsizetype at = request.indexOf("\r\nRange: ");
        ranges << (at < 0 ? QByteArray()
                          : request.mid(at + 9, request.indexOf('\r', at + 2) - at - 9));
    }
    return ranges;
}

// A server of body that takes ranges, or one that always sends the whole of it.
ScriptedServer::Script Serving(const QByteArray& body, bool takesRanges) {
    return [body, takesRanges](ScriptedServer::Connection& c) {
        const QByteArray request = c.readRequest();
        c.send(takesRanges ? RangedReply(request, body) : OkReply(body, body.size(), "audio/mpeg"));
    };
}

struct DownloadRow {
    const char* name;
    QByteArray reply;
    int exitCode;
    QByteArray lines; // standard error without the closing speed line
    QStringList left; // the files in the folder afterwards
};

} // namespace

TEST(DownloadCommand, PrintsEachStatusAndKeepsOnlyACompleteFile) {
    const QByteArray body = PatternBytes(30001, 9);
    const QByteArray steps = "Contacting host\nHost contacted, waiting for reply\nHost Contacted\n";
    const DownloadRow rows[] = {
        {"30001 bytes",
         OkReply(body, body.size(), "audio/mpeg"),
         0,
         steps + "Receiving data\n",
         {"a.mp3"}},
        {"30000 bytes",
         OkReply(body.left(30000), -1, "audio/mpeg"),
         1,
         steps + "Receiving data\nFile not saved. Size less than 30 kb\n",
         {}},
        {"html page", OkReply(body, -1, "text/html"), 1, steps + "Sorry, link broken.\n", {}},
        {"closed before the announced length",
         OkReply(body, 90000, "audio/mpeg"),
         1,
         steps + "Receiving data\nDownload incomplete\n",
         {"a.mp3.part"}},
    };
    for (const DownloadRow& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server(ScriptedServer::reply(row.reply));
        TempHome home;
        home.write("Pellmar.ini", "[Options]\r\nRetryCount=0\r\n"); // one try each
        QProcess process;
        process.start(PELLMAR_CLI, {"download", server.url("/a.mp3"), "-o", home.file("a.mp3")});
        ASSERT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), row.exitCode);
        const QByteArray err = process.readAllStandardError();
        EXPECT_TRUE(err.startsWith(row.lines)) << err.constData();
        const QString last = QString::fromUtf8(err.mid(row.lines.size()));
        EXPECT_TRUE(QRegularExpression("^\\d+ bytes in \\d+\\.\\d s, \\d+\\.\\d\\d kb/s\n$")
                        .match(last)
                        .hasMatch())
            << last.toStdString();
        EXPECT_EQ(QDir(home.file(".")).entryList({"a.mp3*"}, QDir::Files), row.left);
        if (row.exitCode == 0) {
            EXPECT_EQ(home.read("a.mp3"), body);
        }
    }
}

TEST(DownloadCommand, WrongArgumentsShowTheUsage) {
    QProcess process;
    process.start(PELLMAR_CLI, {"download", "http://127.0.0.1/a.mp3"});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_EQ(process.readAllStandardError(),
              "usage: pellmar-cli download [--continue] URL [URL...] -o FILE\n");
    TempHome home;
    for (const QString url : {"ftp://127.0.0.1/a.mp3", "smb://127.0.0.1/s/a.mp3", "a.mp3"}) {
        const CliRun run = RunDownload(home, {url, "-o", home.file("a.mp3")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "pellmar-cli download: only http:// and https:// addresses are "
                           "downloaded here (FTP and SMB hits: pellmar-cli search --save): " +
                               url.toUtf8() + "\n");
        EXPECT_FALSE(QFileInfo::exists(home.file("a.mp3")));
    }
}

TEST(DownloadCommand, RetriesAndContinuesAPartialFile) {
    const QByteArray body = PatternBytes(60000, 4);
    const QByteArray partial = "HTTP/1.0 206 Partial Content\r\nContent-Length: 36384\r\n"
                               "Content-Range: bytes 23616-59999/60000\r\n\r\n" +
                               body.mid(23616);
    // A passing error that asks for no wait, then the rest of the 40000 bytes on disk,
    // checked against its last 16384 bytes asked for again.
    ScriptedServer server({ScriptedServer::reply("HTTP/1.0 503 Busy\r\nRetry-After: 0\r\n\r\n"),
                           ScriptedServer::reply(partial)});
    TempHome home;
    home.write("a.mp3", body.left(40000));
    QProcess process;
    process.start(PELLMAR_CLI,
                  {"download", "--continue", server.url("/a.mp3"), "-o", home.file("a.mp3")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray steps = "Host contacted, waiting for reply\nHost Contacted\n";
    EXPECT_TRUE(process.readAllStandardError().startsWith(
        "Contacting host\n" + steps + "Retrying (1 of 5) in 0 s\nContacting host\n" + steps +
        "Receiving data\n"));
    EXPECT_TRUE(home.read("a.mp3") == body);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[1].contains("\r\nRange: bytes=23616-\r\n\r\n"));
}

TEST(DownloadCommand, RefusesATargetThatIsNoRegularFileBeforeSendingAnything) {
    ScriptedServer server(ScriptedServer::reply(OkReply(PatternBytes(40000, 1), -1, "audio/mpeg")));
    TempHome home;
    const QString fifo = home.file("fifo.mp3");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    const QString folder = home.file("folder.mp3");
    ASSERT_TRUE(QDir().mkdir(folder));
    for (const QString& target : {fifo, folder}) {
        SCOPED_TRACE(target.toStdString());
        const CliRun run = RunDownload(home, {server.url("/a.mp3"), "-o", target});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "pellmar-cli download: Cannot create file " + target.toUtf8() +
                               ": not a regular file\n");
    }
    struct stat node {};
    EXPECT_TRUE(stat(QFile::encodeName(fifo).constData(), &node) == 0 && S_ISFIFO(node.st_mode));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(server.connections(), 0);
}

TEST(DownloadCommand, LeavesTheUsersFileAsItWasUntilAReplyIsTheFile) {
    const QByteArray mine = PatternBytes(500000, 2);
    const QByteArray body = PatternBytes(40000, 3);
    const ClosedPort closed;
    struct Row {
        const char* name;
        QByteArray reply; // empty: the connection is refused
        bool throughLink;
        QByteArray lastLine;
        bool replaced;
        QByteArray part; // left beside the file for --continue, empty for none
    };
    const Row rows[] = {
        {"refused", "", false, "File not saved. Size less than 30 kb\n", false, ""},
        {"404", "HTTP/1.0 404 Not Found\r\n\r\n", false, "File not saved. Size less than 30 kb\n",
         false, ""},
        {"html page", OkReply(body, -1, "text/html"), false, "Sorry, link broken.\n", false, ""},
        {"too small", OkReply(body.left(30000), -1, "audio/mpeg"), false,
         "File not saved. Size less than 30 kb\n", false, ""},
        {"cut short", OkReply(body, 70000, "audio/mpeg"), false, "Download incomplete\n", false,
         body},
        {"cut short through a link", OkReply(body, 70000, "audio/mpeg"), true,
         "Download incomplete\n", false, body},
        {"404 through a link", "HTTP/1.0 404 Not Found\r\n\r\n", true,
         "File not saved. Size less than 30 kb\n", false, ""},
        {"the file", OkReply(body, body.size(), "audio/mpeg"), false, "Receiving data\n", true, ""},
        {"the file through a link", OkReply(body, body.size(), "audio/mpeg"), true,
         "Receiving data\n", true, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer server(ScriptedServer::reply(row.reply));
        const QByteArray url = row.reply.isEmpty()
                                   ? "http://127.0.0.1:" + QByteArray::number(closed.port) + "/a"
                                   : server.url("/a.mp3");
        TempHome home;
        home.write("mine.mp3", mine);
        const QString target = home.file(row.throughLink ? "link.mp3" : "mine.mp3");
        if (row.throughLink) {
            ASSERT_TRUE(QFile::link(home.file("mine.mp3"), target));
        }
        const CliRun run = RunDownload(home, {url, "-o", target});
        EXPECT_EQ(run.exitCode, row.replaced ? 0 : 1);
        EXPECT_TRUE(Lines(run.err).endsWith(row.lastLine)) << run.err.constData();
        EXPECT_TRUE(home.read("mine.mp3") == (row.replaced ? body : mine));
        EXPECT_EQ(QFileInfo(target).isSymLink(), row.throughLink);
        EXPECT_EQ(QFile::exists(home.file("mine.mp3.part")), !row.part.isEmpty());
        EXPECT_TRUE(home.read("mine.mp3.part") == row.part);
    }
}

// A download cut short leaves FILE.part; --continue takes it up and only then replaces FILE.
TEST(DownloadCommand, ContinuesFromThePartFileAndThenReplacesTheFile) {
    const QByteArray mine = PatternBytes(500000, 2);
    const QByteArray body = PatternBytes(60000, 4);
    const QByteArray rest = "HTTP/1.0 206 Partial Content\r\nContent-Length: 36384\r\n"
                            "Content-Range: bytes 23616-59999/60000\r\n\r\n" +
                            body.mid(23616);
    ScriptedServer server({ScriptedServer::reply(OkReply(body.left(40000), 60000, "audio/mpeg")),
                           ScriptedServer::reply(rest)});
    TempHome home;
    home.write("mine.mp3", mine);
    ASSERT_TRUE(QFile::setPermissions(home.file("mine.mp3"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    EXPECT_EQ(RunDownload(home, {server.url("/a.mp3"), "-o", home.file("mine.mp3")}).exitCode, 1);
    EXPECT_TRUE(home.read("mine.mp3") == mine);
    EXPECT_TRUE(home.read("mine.mp3.part") == body.left(40000));
    const CliRun run =
        RunDownload(home, {"--continue", server.url("/a.mp3"), "-o", home.file("mine.mp3")});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    EXPECT_TRUE(home.read("mine.mp3") == body);
    EXPECT_FALSE(QFile::exists(home.file("mine.mp3.part")));
    EXPECT_EQ(QFile::permissions(home.file("mine.mp3")), QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ReadUser | QFile::WriteUser |
                                                             QFile::ReadGroup);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[1].contains("\r\nRange: bytes=23616-\r\n\r\n"));
}

TEST(DownloadCommand, EndsWhenARedirectCannotOpenItsTargetAgain) {
    ScriptedServer server([](ScriptedServer::Connection& c) {
        c.readRequest();
        c.waitUntilReleased();
        c.send("HTTP/1.0 302 Found\r\nLocation: /b.mp3\r\n\r\n");
    });
    TempHome home;
    ASSERT_TRUE(QDir().mkdir(home.file("sub")));
    const QString target = home.file("sub/a.mp3");
    home.write("Pellmar.ini", "[Options]\r\nRetryCount=0\r\n");
    QProcess process;
    process.start(PELLMAR_CLI, {"download", server.url("/a.mp3"), "-o", target});
    ASSERT_TRUE(WaitFor([&] { return server.requests().size() == 1; }));
    ASSERT_TRUE(QDir(home.file("sub")).removeRecursively());
    server.release();
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(
        Lines(process.readAllStandardError())
            .endsWith("Contacting host\nCannot create file " + target.toUtf8() + ".part\n"));
}

TEST(DownloadCommand, AFullDiskIsReportedAsSuch) {
    TempHome home;
    const QString disk = home.file("disk");
    ASSERT_TRUE(QDir().mkdir(disk));
    // A 64 KiB disk of its own, in a mount namespace of its own.
    auto inSmallDisk = [&](const QString& commands, const QStringList& args) {
        QProcess shell;
        shell.start("unshare",
                    QStringList{"-m", "sh", "-c",
                                "mount -t tmpfs -o size=64k tmpfs \"$1\" || exit 99\n" + commands,
                                "sh", disk} +
                        args);
        const bool ran = shell.waitForFinished(60000) && shell.exitStatus() == QProcess::NormalExit;
        return CliRun{ran ? shell.exitCode() : -1, shell.readAllStandardError()};
    };
    if (inSmallDisk("", {}).exitCode != 0)
        GTEST_SKIP() << "no private mount namespace here";
    ScriptedServer server(
        ScriptedServer::reply(OkReply(PatternBytes(100000, 4), 100000, "audio/mpeg")));
    home.write("Pellmar.ini", "[Options]\r\nRetryCount=0\r\n");
    // The first file fills the disk; the second finds no room at all.
    const CliRun run = inSmallDisk("\"$2\" download \"$3\" -o \"$1/a.mp3\"; echo \"exit $?\" >&2\n"
                                   "\"$2\" download \"$3\" -o \"$1/b.mp3\"; echo \"exit $?\" >&2\n"
                                   "test -e \"$1/b.mp3\" && echo \"b.mp3 left\" >&2; exit 0",
                                   {PELLMAR_CLI, server.url("/a.mp3")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err.count("Receiving data\nNo space left on device\n"), 2) << run.err.constData();
    EXPECT_EQ(run.err.count("exit 1\n"), 2) << run.err.constData();
    EXPECT_FALSE(run.err.contains("Size less than")) << run.err.constData();
    EXPECT_FALSE(run.err.contains("incomplete")) << run.err.constData();
    EXPECT_FALSE(run.err.contains("b.mp3 left")) << run.err.constData();
}

// The sources of one file: when the first fails for good the second takes over, continuing
// the partial file only when its size and first 16 KiB match, else from its start.
TEST(DownloadCommand, GoesOnFromTheNextSourceWhenOneFails) {
    const QByteArray body = PatternBytes(100000, 5);
    const QByteArray halfThenClose = OkReply(body.left(50000), 100000, "audio/mpeg");
    const QByteArray head = "bytes=0-16383";
    const QByteArray rest = "bytes=33616-"; // from 50000, its last 16384 bytes asked for again
    struct Row {
        const char* name;
        QByteArray first; // the first source's reply; empty: its connection is refused
        QByteArray second;
        bool secondTakesRanges;
        QByteArray takeOver; // the line before the second source starts
        QList<QByteArray> secondRanges;
    };
    const Row rows[] = {
        {"cut mid-file, the same file",
         halfThenClose,
         body,
         true,
         "continuing at byte 50000 from",
         {head, rest}},
        {"cut mid-file, the same file from a server without ranges",
         halfThenClose,
         body,
         false,
         "continuing at byte 50000 from",
         {head, rest}},
        {"cut mid-file, other first bytes",
         halfThenClose,
         PatternBytes(100000, 6),
         true,
         "starting afresh from",
         {head, ""}},
        {"cut mid-file, the same start but another size",
         halfThenClose,
         body + PatternBytes(1000, 7),
         true,
         "starting afresh from",
         {head, ""}},
        {"404", "HTTP/1.0 404 Not Found\r\n\r\n", body, true, "starting afresh from", {""}},
        {"refused", "", body, true, "starting afresh from", {""}},
    };
    const ClosedPort closed;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedServer first(ScriptedServer::reply(row.first));
        ScriptedServer second(Serving(row.second, row.secondTakesRanges));
        const QByteArray firstUrl =
            row.first.isEmpty() ? "http://127.0.0.1:" + QByteArray::number(closed.port) + "/a"
                                : first.url("/a.mp3");
        TempHome home;
        const CliRun run =
            RunDownload(home, {firstUrl, second.url("/b.mp3"), "-o", home.file("a.mp3")});
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        EXPECT_TRUE(WithoutSpeeds(run.err).contains(
            "\npellmar-cli download: source 1 of 2 failed: " + firstUrl +
            "\npellmar-cli download: " + row.takeOver + " source 2 of 2: " + second.url("/b.mp3") +
            "\nContacting host\n"))
            << run.err.constData();
        EXPECT_TRUE(WithoutSpeeds(run.err).endsWith(
            "Receiving data\n" + QByteArray::number(row.second.size()) + " bytes\n"))
            << run.err.constData();
        EXPECT_TRUE(home.read("a.mp3") == row.second);
        EXPECT_FALSE(QFile::exists(home.file("a.mp3.part")));
        EXPECT_EQ(RangesAsked(second), row.secondRanges);
    }
}

// Every source failing ends as one failed download: exit code 1, the partial file kept for a
// later --continue, and no password of a URL on the terminal.
TEST(DownloadCommand, FailsWhenEverySourceFailed) {
    const QByteArray body = PatternBytes(100000, 5);
    ScriptedServer cut(ScriptedServer::reply(OkReply(body.left(50000), 100000, "audio/mpeg")));
    ScriptedServer missing(ScriptedServer::reply("HTTP/1.0 404 Not Found\r\n\r\n"));
    const ClosedPort closed;
    const QByteArray withPassword =
        "http://user:secret@127.0.0.1:" + QByteArray::number(missing.port()) + "/a.mp3";
    const QByteArray refused = "http://127.0.0.1:" + QByteArray::number(closed.port) + "/a.mp3";
    TempHome home;
    const CliRun run =
        RunDownload(home, {cut.url("/a.mp3"), withPassword, refused,
                           "ftp://user:secret@127.0.0.1/a.mp3", "-o", home.file("a.mp3")});
    EXPECT_EQ(run.exitCode, 1);
    const QByteArray err = WithoutSpeeds(run.err);
    EXPECT_TRUE(err.contains("Download incomplete\n50000 bytes\n"
                             "pellmar-cli download: source 1 of 4 failed: " +
                             cut.url("/a.mp3") + "\n"))
        << err.constData();
    EXPECT_TRUE(
        err.contains("pellmar-cli download: source 2 of 4 failed: " + missing.url("/a.mp3") + "\n"))
        << err.constData();
    EXPECT_TRUE(err.endsWith("pellmar-cli download: source 3 of 4 failed: " + refused +
                             "\npellmar-cli download: only http:// and https:// addresses are "
                             "downloaded here (FTP and SMB hits: pellmar-cli search --save): "
                             "ftp://127.0.0.1/a.mp3\n"
                             "pellmar-cli download: all 4 sources failed\n"))
        << err.constData();
    EXPECT_FALSE(err.contains("secret"));
    EXPECT_TRUE(home.read("a.mp3.part") == body.left(50000));
    EXPECT_FALSE(QFile::exists(home.file("a.mp3")));
    EXPECT_EQ(RangesAsked(missing), (QList<QByteArray>{"bytes=0-16383", ""}));
}
