#include "download/SourceFailover.h"
#include "support/DownloadHelpers.h"

#include <gtest/gtest.h>

using Start = SourceFailover::Start;

TEST(SourceFailover, ContinuesOnlyAFileOfTheSameSizeAndStart) {
    const QByteArray file = PatternBytes(100000, 5);
    const SourceHead::Result sameHead{100000, file.left(16384)};
    QByteArray changedLast = file.left(16384);
    changedLast[16383] = char(changedLast[16383] ^ 1);
    struct Row {
        const char* name;
        SourceFailover::Partial partial;
        QByteArray partialHead;
        SourceHead::Result head;
        Start start;
    };
    const Row rows[] = {
        {"same size, same start", {50000, 100000}, file.left(16384), sameHead, Start::Continue},
        {"a partial shorter than 16 KiB",
         {1000, 100000},
         file.left(1000),
         sameHead,
         Start::Continue},
        {"another size",
         {50000, 100000},
         file.left(16384),
         {100001, file.left(16384)},
         Start::Afresh},
        {"the 16384th byte differs",
         {50000, 100000},
         file.left(16384),
         {100000, changedLast},
         Start::Afresh},
        {"a head shorter than the partial's",
         {50000, 100000},
         file.left(16384),
         {100000, file.left(16000)},
         Start::Afresh},
        {"the head failed", {50000, 100000}, file.left(16384), {}, Start::Afresh},
        {"no size announced before", {50000, -1}, file.left(16384), sameHead, Start::Afresh},
        {"nothing on disk", {0, 100000}, QByteArray(), sameHead, Start::Afresh},
        {"the whole size on disk", {100000, 100000}, file.left(16384), sameHead, Start::Afresh},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(SourceFailover::choose(row.partial, row.partialHead, row.head), row.start);
    }
}

TEST(SourceFailover, ShowsAUrlWithoutItsUserInformation) {
    const std::pair<QString, QString> rows[] = {
        {"http://user:secret@host:8080/a@b.mp3", "http://host:8080/a@b.mp3"},
        {"smb://DOM;user:p@ss@host/share/a.mp3", "smb://host/share/a.mp3"},
        {"ftp://anonymous@host", "ftp://host"},
        {"http://host/a.mp3?mail=x@y", "http://host/a.mp3?mail=x@y"},
        {"http://host/a.mp3", "http://host/a.mp3"},
        {"a@b.mp3", "a@b.mp3"},
    };
    for (const auto& [url, shown] : rows)
        EXPECT_EQ(SourceFailover::shownUrl(url), shown) << url.toStdString();
}
