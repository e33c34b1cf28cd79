#include "crawl/SmbWalker.h"
#include "searchd/fileservers/SmbServer.h"
#include "support/FreePort.h"

#include "EntryText.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

CrawlSource source(const QString& url, const QString& credentialFile = {}) {
    return {QStringLiteral("s"), QUrl(url), credentialFile};
}

// A share of a library with a subfolder and names that need escaping in a URL.
class SmbWalkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_library.isValid() && m_state.isValid());
        const QDir library(m_library.path());
        ASSERT_TRUE(library.mkpath(QStringLiteral("Sub Folder")));
        write(library.filePath(QStringLiteral("a.mp3")), "0123456789");
        write(library.filePath(QStringLiteral("100% pure #1.mp3")), "x");
        write(library.filePath(QStringLiteral("Sub Folder/\u00e9.mp3")), "abc");
        m_server =
            std::make_unique<SmbServer>(m_library.path(), QStringLiteral("mp3"), m_state.path());
    }

    QString url(const char* path = "") const {
        return QStringLiteral("smb://127.0.0.1:%1/mp3/").arg(m_server->port()) +
               QString::fromUtf8(path);
    }

    QTemporaryDir m_library, m_state;
    std::unique_ptr<SmbServer> m_server;
};

std::string names(const ListingRead& read) {
    QStringList out;
    for (const RemoteEntry& entry : read.entries)
        out += entry.name + (entry.folder ? QStringLiteral("/ ") : QStringLiteral(" ")) +
               QString::number(entry.size) + (entry.modified.isValid() ? "" : " no date");
    out.sort();
    return out.join(u'|').toStdString() + read.error.toStdString();
}

} // namespace

TEST_F(SmbWalkerTest, ListsReadsAndSizesAsGuest) {
    SmbWalker walker(source(url()));
    EXPECT_EQ(names(walker.list({})), "100% pure #1.mp3 1|Sub Folder/ -1|a.mp3 10");
    EXPECT_EQ(names(walker.list(QStringLiteral("Sub Folder"))), "\u00e9.mp3 3");
    EXPECT_EQ(names(SmbWalker(source(url("Sub Folder"))).list({})), "\u00e9.mp3 3");

    QString error;
    EXPECT_EQ(walker.read(QStringLiteral("a.mp3"), 6, 100, &error), "6789");
    EXPECT_EQ(walker.read(QStringLiteral("100% pure #1.mp3"), 0, 1, &error), "x");
    EXPECT_EQ(walker.size(QStringLiteral("Sub Folder/\u00e9.mp3"), &error), 3);
    EXPECT_EQ(error, QString());

    EXPECT_EQ(walker.list(QStringLiteral("missing")).error,
              QStringLiteral("cannot list ") + url() +
                  QStringLiteral("missing: No such file or directory"));
    EXPECT_EQ(walker.size(QStringLiteral("../a.mp3"), &error), -1);
    EXPECT_EQ(error, QStringLiteral("../a.mp3 is no path below ") + url());
}

// Two walkers on two threads, each with its own context, taking turns in the library.
TEST_F(SmbWalkerTest, WalkersOnTwoThreadsShareNothing) {
    std::string first, second;
    std::thread a(
        [&] { first = names(SmbWalker(source(url())).list(QStringLiteral("Sub Folder"))); });
    std::thread b([&] { second = names(SmbWalker(source(url())).list({})); });
    a.join();
    b.join();
    EXPECT_EQ(first, "\u00e9.mp3 3");
    EXPECT_EQ(second, "100% pure #1.mp3 1|Sub Folder/ -1|a.mp3 10");
}

TEST(SmbWalker, ErrorsNeverShowTheCredentials) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("credentials"));
    write(file, "username = walker\npassword = s3cret-Word\ndomain = HOME\n");
    QString error;
    const std::optional<SmbWalker::Credentials> read = SmbWalker::readCredentials(file, &error);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->username + u'|' + read->password + u'|' + read->domain,
              QStringLiteral("walker|s3cret-Word|HOME"));
    write(dir.filePath(QStringLiteral("empty")), "password = x\n");
    EXPECT_FALSE(SmbWalker::readCredentials(dir.filePath(QStringLiteral("empty")), &error));
    EXPECT_EQ(error, QStringLiteral("the credential file %1 names no username")
                         .arg(dir.filePath(QStringLiteral("empty"))));

    ClosedPort closed;
    SmbWalker walker(
        source(QStringLiteral("smb://walker:urlpass@127.0.0.1:%1/mp3/").arg(closed.port), file));
    const ListingRead listing = walker.list({});
    EXPECT_TRUE(listing.error.startsWith(
        QStringLiteral("cannot list smb://127.0.0.1:%1/mp3/: ").arg(closed.port)))
        << listing.error.toStdString();
    EXPECT_FALSE(listing.error.contains(QStringLiteral("s3cret")) ||
                 listing.error.contains(QStringLiteral("urlpass")));
    EXPECT_EQ(SmbWalker(source(QStringLiteral("smb://127.0.0.1/"))).list({}).error,
              QStringLiteral("smb://127.0.0.1/ is no smb://host/share/ URL"));
}

// A server that accepts and never answers ends the call with an error after the time-out.
TEST(SmbWalker, ASilentServerCannotHoldTheWalk) {
    ClosedPort silent; // made to listen: the kernel completes the connection, nobody answers
    ASSERT_EQ(::listen(silent.fd, 4), 0);
    SmbWalker walker(source(QStringLiteral("smb://127.0.0.1:%1/mp3/").arg(silent.port)), 500);
    const ListingRead listing = walker.list({});
    EXPECT_TRUE(listing.entries.isEmpty());
    EXPECT_TRUE(listing.error.startsWith(QStringLiteral("cannot list ")))
        << listing.error.toStdString();
}
