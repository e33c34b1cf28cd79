#include "crawl/ListingPages.h"
#include "crawl/SafeNames.h"

#include "EntryText.h"

#include <gtest/gtest.h>

namespace {

const QUrl kPage(QStringLiteral("http://127.0.0.1:8080/music/"));

QString at(const char* path) {
    return QStringLiteral("http://127.0.0.1:8080/music/") + QString::fromUtf8(path);
}

} // namespace

// Each server's listing in the shape it writes (nginx, lighttpd and http.server pages taken
// from the real servers, Apache's as mod_autoindex documents it), read into the same rows.
TEST(ListingPages, ReadsEachServersListing) {
    struct Row {
        const char* server;
        QByteArray contentType;
        QByteArray body;
        QStringList lines;
    };
    const QString day = QStringLiteral("2026-12-07T21:29:00Z");
    const QList<Row> rows = {
        {"nginx autoindex",
         "text/html",
         "<html>\n<head><title>Index of /music/</title></head>\n<body>\n<h1>Index of "
         "/music/</h1><hr><pre><a href=\"../\">../</a>\n"
         "<a href=\"sub%20dir/\">sub dir/</a>                                           "
         "07-Dec-2026 21:29                   -\n"
         "<a href=\"a%26b.mp3\">a&amp;b.mp3</a>                                            "
         "07-Dec-2026 21:29                   3\n"
         "<a href=\"long%20name%20that%20is%20quite%20long%20indeed%20for%20the%20listing.mp3\">"
         "long name that is quite long indeed for the lis..&gt;</a> 07-Dec-2026 21:29"
         "                2000\n"
         "<a href=\"%C3%A9.mp3\">\xC3\xA9.mp3</a>                                             "
         "07-Dec-2026 21:29       1K\n</pre><hr></body>\n</html>\n",
         {QStringLiteral("sub dir/ -1 ") + day + QLatin1Char(' ') + at("sub%20dir/"),
          QStringLiteral("a&b.mp3 3 ") + day + QLatin1Char(' ') + at("a%26b.mp3"),
          QStringLiteral("long name that is quite long indeed for the listing.mp3 2000 ") + day +
              QLatin1Char(' ') +
              at("long%20name%20that%20is%20quite%20long%20indeed%20for%20the%20listing.mp3"),
          QStringLiteral("\u00e9.mp3 -1 ") + day + QLatin1Char(' ') + at("%C3%A9.mp3")}},
        {"nginx autoindex JSON",
         "application/json; charset=utf-8",
         "[\n{ \"name\":\"sub dir\", \"type\":\"directory\", \"mtime\":\"Mon, 07 Dec 2026 "
         "21:29:26 GMT\" },\n{ \"name\":\"a&b.mp3\", \"type\":\"file\", \"mtime\":\"Mon, 07 Dec "
         "2026 21:29:26 GMT\", \"size\":3 },\n{ \"name\":\"fifo\", \"type\":\"other\", "
         "\"mtime\":\"Mon, 07 Dec 2026 21:29:26 GMT\" },\n{ \"name\":\"..\", \"type\":\"file\", "
         "\"size\":1 },\n{ \"name\":\"\xC3\xA9 #1?.mp3\", \"type\":\"file\", \"size\":1 }\n]",
         {QStringLiteral("sub dir/ -1 2026-12-07T21:29:26Z ") + at("sub%20dir/"),
          QStringLiteral("a&b.mp3 3 2026-12-07T21:29:26Z ") + at("a&b.mp3"),
          QStringLiteral("\u00e9 #1?.mp3 1 - ") + at("%C3%A9%20%231%3F.mp3")}},
        {"Apache plain list",
         "text/html",
         "<html><head><title>Index of /music</title></head><body><h1>Index of /music</h1>\n"
         "<ul><li><a href=\"/\"> Parent Directory</a></li>\n<li><a href=\"a.mp3\"> a.mp3</a>"
         "</li>\n<li><a href=\"Live%20Sets/\"> Live Sets/</a></li>\n</ul>\n</body></html>\n",
         {QStringLiteral("a.mp3 -1 - ") + at("a.mp3"),
          QStringLiteral("Live Sets/ -1 - ") + at("Live%20Sets/")}},
        {"Apache FancyIndexing table",
         "text/html",
         "<table>\n   <tr><th valign=\"top\"><img src=\"/icons/blank.gif\" alt=\"[ICO]\"></th>"
         "<th><a href=\"?C=N;O=D\">Name</a></th><th><a href=\"?C=M;O=A\">Last modified</a></th>"
         "<th><a href=\"?C=S;O=A\">Size</a></th><th><a href=\"?C=D;O=A\">Description</a></th>"
         "</tr>\n   <tr><th colspan=\"5\"><hr></th></tr>\n"
         "<tr><td valign=\"top\"><img src=\"/icons/back.gif\" alt=\"[PARENTDIR]\"></td><td>"
         "<a href=\"/\">Parent Directory</a></td><td>&nbsp;</td><td align=\"right\">  - </td>"
         "<td>&nbsp;</td></tr>\n"
         "<tr><td valign=\"top\"><img src=\"/icons/folder.gif\" alt=\"[DIR]\"></td><td>"
         "<a href=\"Live%20Sets/\">Live Sets/</a></td><td align=\"right\">2024-01-02 10:00  "
         "</td><td align=\"right\">  - </td><td>&nbsp;</td></tr>\n"
         "<tr><td valign=\"top\"><a href=\"track%2001.mp3\"><img src=\"/icons/sound2.gif\" "
         "alt=\"[SND]\"></a></td><td><a href=\"track%2001.mp3\">track 01.mp3</a></td>"
         "<td align=\"right\">2024-01-02 10:00  </td><td align=\"right\">4.1M</td>"
         "<td>&nbsp;</td></tr>\n"
         "<tr><td valign=\"top\"><img src=\"/icons/sound2.gif\" alt=\"[SND]\"></td><td>"
         "<a href=\"short.mp3\">short.mp3</a></td><td align=\"right\">2023-11-30 23:59  </td>"
         "<td align=\"right\">512 </td><td>&nbsp;</td></tr>\n"
         "   <tr><th colspan=\"5\"><hr></th></tr>\n</table>\n",
         {QStringLiteral("Live Sets/ -1 2024-01-02T10:00:00Z ") + at("Live%20Sets/"),
          QStringLiteral("track 01.mp3 -1 2024-01-02T10:00:00Z ") + at("track%2001.mp3"),
          QStringLiteral("short.mp3 512 2023-11-30T23:59:00Z ") + at("short.mp3")}},
        {"Apache FancyIndexing preformatted",
         "text/html",
         "<pre><img src=\"/icons/blank.gif\" alt=\"Icon \"> <a href=\"?C=N;O=D\">Name</a>"
         "                    <a href=\"?C=M;O=A\">Last modified</a>      <a href=\"?C=S;O=A\">"
         "Size</a>  <a href=\"?C=D;O=A\">Description</a><hr><img src=\"/icons/back.gif\" "
         "alt=\"[PARENTDIR]\"> <a href=\"/\">Parent Directory</a>                             -"
         "   \n<img src=\"/icons/sound2.gif\" alt=\"[SND]\"> <a href=\"a.mp3\">a.mp3</a>"
         "                   02-Jan-2024 10:00  1234  \n<hr></pre>\n",
         {QStringLiteral("a.mp3 1234 2024-01-02T10:00:00Z ") + at("a.mp3")}},
        {"lighttpd mod_dirlisting",
         "text/html",
         "<tbody>\n<tr class=\"d\"><td class=\"n\"><a href=\"../\">..</a>/</td><td class=\"m\">"
         "&nbsp;</td><td class=\"s\">- &nbsp;</td><td class=\"t\">Directory</td></tr>\n"
         "<tr class=\"d\"><td class=\"n\"><a href=\"sub%20dir/\">sub dir</a>/</td><td "
         "class=\"m\">2026-Dec-07 21:29:26</td><td class=\"s\">- &nbsp;</td><td "
         "class=\"t\">Directory</td></tr>\n"
         "<tr><td class=\"n\"><a href=\"a%26b.mp3\">a&#x26;b.mp3</a></td><td class=\"m\">"
         "2026-Dec-07 21:29:26</td><td class=\"s\">0.1K</td><td class=\"t\">"
         "application/octet-stream</td></tr>\n</tbody>\n<script type=\"text/javascript\">\n"
         "for (var i=0;i< a.length;i++) x = '<a href=\"script.mp3\">';\n</script>\n",
         {QStringLiteral("sub dir/ -1 2026-12-07T21:29:26Z ") + at("sub%20dir/"),
          QStringLiteral("a&b.mp3 -1 2026-12-07T21:29:26Z ") + at("a%26b.mp3")}},
        {"Python http.server",
         "text/html; charset=utf-8",
         "<ul>\n<li><a href=\"a%26b.mp3\">a&amp;b.mp3</a></li>\n<li><a href=\"sub%20dir/\">"
         "sub dir/</a></li>\n<li><a href=\"%C3%A9.mp3\">\xC3\xA9.mp3</a></li>\n</ul>\n",
         {QStringLiteral("a&b.mp3 -1 - ") + at("a%26b.mp3"),
          QStringLiteral("sub dir/ -1 - ") + at("sub%20dir/"),
          QStringLiteral("\u00e9.mp3 -1 - ") + at("%C3%A9.mp3")}},
    };
    for (const Row& row : rows) {
        const ListingRead read = ListingPages::read(row.body, row.contentType, kPage);
        EXPECT_EQ(entryLines(read), lines(row.lines)) << row.server;
        EXPECT_EQ(read.error, QString()) << row.server;
    }
}

// A page of any shape: only links one level down on the same server become entries, their
// names from the decoded href, unsafe names dropped.
TEST(ListingPages, KeepsOnlySafeLinksOneLevelDown) {
    const QByteArray body =
        "<!-- <a href=\"commented.mp3\"> --><A HREF='Upper.MP3'>x</A>"
        "<a class=x href=plain.mp3>y</a><a href=\"http://127.0.0.1:8080/music/abs.mp3\">z</a>"
        "<a href=\"//127.0.0.1:8080/music/rel.mp3\">r</a>"
        "<a href=\"http://127.0.0.1:8081/music/port.mp3\">p</a>"
        "<a href=\"https://127.0.0.1:8080/music/scheme.mp3\">s</a>"
        "<a href=\"http://other/music/host.mp3\">h</a><a href=\"deep/er.mp3\">d</a>"
        "<a href=\"/elsewhere/e.mp3\">e</a><a href=\"./\">.</a><a href=\"../\">..</a>"
        "<a href=\"%2E%2E/\">..</a><a href=\"#top\">t</a><a href=\"q.mp3?x=1\">q</a>"
        "<a href=\"f.mp3#frag\">f</a><a href=\"javascript:go()\">j</a>"
        "<a href=\"mailto:a@b\">m</a><a href=\"a%2Fb.mp3\">slash</a>"
        "<a href=\"a%5Cb.mp3\">backslash</a><a href=\"tab%09.mp3\">tab</a>"
        "<a href=\"bad%FF.mp3\">utf8</a><a href=\"raw\xFF.mp3\">raw</a>"
        "<a href=\"" +
        QByteArray(256, 'n') +
        "\">long</a>"
        "<a href=\"" +
        QByteArray(255, 'n') +
        "\">longest</a>"
        "<a href=\"R&amp;B%20&#38;&#x20;Soul.mp3\">entities</a><a href=\"plain.mp3\">again</a>"
        "<a href=\"Upper.MP3\">again</a><a href=\"open.mp3";
    EXPECT_EQ(entryLines(ListingPages::read(body, "text/html", kPage)),
              lines({QStringLiteral("Upper.MP3 -1 - ") + at("Upper.MP3"),
                     QStringLiteral("plain.mp3 -1 - ") + at("plain.mp3"),
                     QStringLiteral("abs.mp3 -1 - ") + at("abs.mp3"),
                     QStringLiteral("rel.mp3 -1 - ") + at("rel.mp3"),
                     QString::fromLatin1(QByteArray(255, 'n')) + QStringLiteral(" -1 - ") +
                         at(QByteArray(255, 'n').constData()),
                     QStringLiteral("R&B & Soul.mp3 -1 - ") + at("R&B%20&%20Soul.mp3")}));
}

TEST(ListingPages, StopsAfterTheEntryLimitAndKeepsLoginsAndBrokenJsonOut) {
    QByteArray body;
    for (int i = 0; i <= ListingCollector::kMaxEntries; ++i)
        body += "<a href=\"" + QByteArray::number(i) + ".mp3\">x</a>\n";
    const ListingRead read = ListingPages::read(body, "text/html", kPage);
    EXPECT_EQ(read.error, QStringLiteral("more than 100000 entries"));
    ASSERT_EQ(read.entries.size(), 100000);
    EXPECT_EQ(read.entries.last().name, QStringLiteral("99999.mp3"));

    // A page URL's user information stays out of the entries' URLs.
    const QUrl withLogin(QStringLiteral("http://user:secret@127.0.0.1:8080/music/"));
    EXPECT_EQ(entryLines(ListingPages::read("<a href=x.mp3>", "text/html", withLogin)),
              "x.mp3 -1 - " + at("x.mp3").toStdString());
    EXPECT_EQ(entryLines(ListingPages::read("[{\"name\":\"x.mp3\",\"type\":\"file\"}]",
                                            "application/json", withLogin)),
              "x.mp3 -1 - " + at("x.mp3").toStdString());

    const ListingRead json = ListingPages::read("[{\"name\":", "application/json", kPage);
    EXPECT_EQ(json.error, QStringLiteral("not a JSON folder listing"));
    EXPECT_TRUE(json.entries.isEmpty());
}

TEST(SafeNames, DropsNamesThatCannotStandAsOneSegment) {
    struct Row {
        QByteArray bytes;
        bool safe;
    };
    const QList<Row> rows = {
        {"a.mp3", true},
        {"\xC3\xA9 x", true},
        {QByteArray(255, 'a'), true},
        {"\xEF\xBB\xBF"
         "bom",
         true},
        {"...", true},
        {"", false},
        {".", false},
        {"..", false},
        {QByteArray(256, 'a'), false},
        {"a/b", false},
        {"a\\b", false},
        {"a\tb", false},
        {"a\nb", false},
        {"a\x7F", false},
        {"a\xC2\x85", false},
        {"\xFF", false},
        {"\xC3", false},
        {"\xED\xA0\x80", false},
        {"\xC0\xAF", false},
        {QByteArray("a\0b", 3), false},
    };
    for (const Row& row : rows) {
        const std::optional<QString> name = SafeNames::fromUtf8(row.bytes);
        EXPECT_EQ(name.has_value(), row.safe) << row.bytes.toHex().constData();
        if (name) {
            EXPECT_EQ(name->toUtf8(), row.bytes);
        }
    }
    EXPECT_FALSE(SafeNames::isSafe(QString(QChar(0xD800)) + QStringLiteral("x")));
}
