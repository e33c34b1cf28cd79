#include "net/SplitUrl.h"
#include "net/HeaderEncodings.h"

#include <gtest/gtest.h>

namespace {

UrlParts Parts(const char* scheme, const char* user, const char* password, const char* host,
               const char* port, const char* path) {
    return UrlParts{scheme, user, password, host, port, path};
}

} // namespace

TEST(SplitUrl, FullUrlGivesAllSixPartsAndThePathKeepsTheQuery) {
    EXPECT_EQ(SplitUrl("http://joe:secret@files.example:8080/dir/a.mp3?x=1&y=2"),
              Parts("http", "joe", "secret", "files.example", "8080", "/dir/a.mp3?x=1&y=2"));
}

TEST(SplitUrl, UserInformationSplitsAtItsFirstColon) {
    EXPECT_EQ(SplitUrl("ftp://joe:pa:ss@host:21/x"),
              Parts("ftp", "joe", "pa:ss", "host", "21", "/x"));
    EXPECT_EQ(SplitUrl("http://joe@host/x"), Parts("http", "joe", "", "host", "", "/x"));
}

TEST(SplitUrl, ProxySettingWithoutSchemeGivesHostAndPort) {
    EXPECT_EQ(SplitUrl("proxy.lan:3128"), Parts("", "", "", "proxy.lan", "3128", ""));
    EXPECT_EQ(SplitUrl("proxy.lan"), Parts("", "", "", "proxy.lan", "", ""));
}

TEST(SplitUrl, AbsolutePathGivesSchemeHttpAndThePathOnly) {
    EXPECT_EQ(SplitUrl("/dir/file.mp3"), Parts("http", "", "", "", "", "/dir/file.mp3"));
    EXPECT_EQ(SplitUrl("/"), Parts("http", "", "", "", "", ""));
    // Two slashes are not a path: the cursor stays after the first one.
    EXPECT_EQ(SplitUrl("//host/x"), Parts("http", "", "", "", "", "/host/x"));
}

TEST(SplitUrl, BareDocumentNameBecomesTheHost) {
    EXPECT_EQ(SplitUrl("page.htm"), Parts("", "", "", "page.htm", "", ""));
}

TEST(SplitUrl, HttpColonWithOneSlashGivesThePathFromThatSlash) {
    EXPECT_EQ(SplitUrl("http:/dir/x.mp3"), Parts("http", "", "", "", "", "/dir/x.mp3"));
    EXPECT_EQ(SplitUrl("HTTP:/dir"), Parts("http", "", "", "", "", "/dir"));
    EXPECT_EQ(SplitUrl("http:ab"), Parts("http", "", "", "", "", "ab"));
    EXPECT_EQ(SplitUrl("http:x"), Parts("http", "", "", "", "", ""));
}

TEST(SplitUrl, HostWithoutPathAndOtherShapes) {
    EXPECT_EQ(SplitUrl("http://host"), Parts("http", "", "", "host", "", ""));
    EXPECT_EQ(SplitUrl("http://host:81"), Parts("http", "", "", "host", "81", ""));
    EXPECT_EQ(SplitUrl("mailto:someone@example.com"),
              Parts("mailto", "someone", "", "example.com", "", ""));
    EXPECT_EQ(SplitUrl("host:port:x"), Parts("", "", "", "host:port", "x", ""));
    EXPECT_EQ(SplitUrl("joe@"), Parts("", "joe", "", "", "", ""));
    EXPECT_EQ(SplitUrl(""), UrlParts{});
}

TEST(Base64Encode, EncodesStandardAlphabetWithPadding) {
    EXPECT_EQ(Base64Encode("abc"), "YWJj");
    EXPECT_EQ(Base64Encode(""), "");
    EXPECT_EQ(Base64Encode("a"), "YQ==");
    EXPECT_EQ(Base64Encode("ab"), "YWI=");
    EXPECT_EQ(Base64Encode("joe:secret"), "am9lOnNlY3JldA==");
    EXPECT_EQ(Base64Encode(QByteArray("\xff\xfe\x00", 3)), "//4A");
    EXPECT_EQ(Base64Encode(QByteArray(100, 'x')).size(), 136);
}

TEST(FormatHttpDate, DayNameDateAndTimeWithoutZone) {
    EXPECT_EQ(FormatHttpDate(36526.5), "Sat, 01 Jan 2000 12:00:00");
    EXPECT_EQ(FormatHttpDate(45000.75), "Wed, 15 Mar 2023 18:00:00");
    EXPECT_EQ(FormatHttpDate(0), "Sat, 30 Dec 1899 00:00:00");
    EXPECT_EQ(FormatHttpDate(1), "Sun, 31 Dec 1899 00:00:00");
    // Before the epoch the time is the fraction's magnitude.
    EXPECT_EQ(FormatHttpDate(-1.25), "Fri, 29 Dec 1899 06:00:00");
}
