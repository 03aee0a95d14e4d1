#include <gtest/gtest.h>

#include "TCrackUrl.h"

namespace {

struct SplitCase {
    const char* url;
    const char* scheme;
    const char* host;
    int port;
    const char* user;
    const char* password;
    const char* pathWithFile;
    const char* extraInfos;
    const char* path;
    const char* domain;
};

const SplitCase kSplits[] = {
    {"http://shop.example.com", "http", "shop.example.com", 80, "", "", "", "", "/", "example.com"},
    {"http://shop.example.com:8080/a/b/page.html?x=1", "http", "shop.example.com", 8080, "", "",
     "/a/b/page.html", "?x=1", "/a/b/", "example.com"},
    {"http://example.com/a/b/", "http", "example.com", 80, "", "", "/a/b/", "", "/a/b/",
     "example.com"},
    {"http://a.b.example.com/x/", "http", "a.b.example.com", 80, "", "", "/x/", "", "/x/",
     "example.com"},
    {"http://localhost/", "http", "localhost", 80, "", "", "/", "", "/", "localhost"},
    {"http://user:secret@host.example.org/p.htm", "http", "host.example.org", 80, "user", "secret",
     "/p.htm", "", "/", "example.org"},
    {"https://secure.example.net/", "https", "secure.example.net", 443, "", "", "/", "", "/",
     "example.net"},
    {"HTTP://Host.Example.COM/A.HTM", "http", "Host.Example.COM", 80, "", "", "/A.HTM", "", "/",
     "Example.COM"},
    {"http://h/p.htm?q=1#frag", "http", "h", 80, "", "", "/p.htm", "?q=1#frag", "/", "h"},
    {"http://h/p.htm#only", "http", "h", 80, "", "", "/p.htm", "#only", "/", "h"},
    {"http://h?x", "http", "h", 80, "", "", "", "?x", "/", "h"},
    {"http://h/a%20b/c.html", "http", "h", 80, "", "", "/a b/c.html", "", "/a b/", "h"},
    {"http://h/q?name=%41%42", "http", "h", 80, "", "", "/q", "?name=AB", "/", "h"},
    // The registrable domain follows the public suffix list, not the last two labels.
    {"http://www.shop.co.uk/", "http", "www.shop.co.uk", 80, "", "", "/", "", "/", "shop.co.uk"},
    {"http://one.alpha.test/", "http", "one.alpha.test", 80, "", "", "/", "", "/", "alpha.test"},
    // An IP address is its own domain: unrelated addresses never count as one site.
    {"http://192.168.1.10/", "http", "192.168.1.10", 80, "", "", "/", "", "/", "192.168.1.10"},
    {"http://127.0.0.1:8080/x.htm", "http", "127.0.0.1", 8080, "", "", "/x.htm", "", "/",
     "127.0.0.1"},
    {"http://[::1]:81/", "http", "[::1]", 81, "", "", "/", "", "/", "[::1]"},
    {"HTTPS://Shop.Example.com/a/", "https", "Shop.Example.com", 443, "", "", "/a/", "", "/a/",
     "Example.com"},
};

TEST(TCrackUrlTest, SplitsUrlsIntoDecodedParts) {
    for (const SplitCase& c : kSplits) {
        SCOPED_TRACE(c.url);
        TCrackUrl parts;
        ASSERT_TRUE(parts.Crack(c.url));
        EXPECT_TRUE(parts.Valid);
        EXPECT_EQ(parts.Url, c.url);
        EXPECT_EQ(parts.Scheme, c.scheme);
        EXPECT_EQ(parts.HostName, c.host);
        EXPECT_EQ(parts.Port, c.port);
        EXPECT_EQ(parts.UrlUserName, c.user);
        EXPECT_EQ(parts.UrlPassword, c.password);
        EXPECT_EQ(parts.UrlPathWithFile, c.pathWithFile);
        EXPECT_EQ(parts.ExtraInfos, c.extraInfos);
        EXPECT_EQ(parts.UrlPath, c.path);
        EXPECT_EQ(parts.Domain, c.domain);
    }
}

TEST(TCrackUrlTest, RefusesTextsThatAreNoAbsoluteUrl) {
    const std::string refused[] = {
        "",
        "shop.example.com/page",
        "/relative/path.htm",
        "mailto:someone@example.com",
        "javascript:void(0)",
        "http://host:99999/",
        "http://host:port/",
        "abcdefghijklmnopqrstuvwxyz://host/",  // scheme longer than 20 characters
        // Only web addresses: nothing else could be fetched.
        "ftp://files.example.com/pub/a.zip",
        "htp://host/",
        "foo://x",
        "file:///etc/passwd",
        std::string("http://host/a\0b", 15),  // a NUL would cut the text libcurl sees
        "http://host/a\tb",
        "http://host/a\r\nX-Injected: 1",
        // DEL is refused by the URL parser.
        "http://host/a\x7f/b.htm",
    };
    for (const std::string& url : refused) {
        SCOPED_TRACE(url);
        TCrackUrl parts;
        EXPECT_FALSE(parts.Crack(url));
        EXPECT_FALSE(parts.Valid);
        EXPECT_EQ(parts.Url, url);
        EXPECT_EQ(parts.Scheme, "");
        EXPECT_EQ(parts.HostName, "");
        EXPECT_EQ(parts.Port, 0);
        EXPECT_EQ(parts.UrlPathWithFile, "");
        EXPECT_EQ(parts.UrlPath, "");
        EXPECT_EQ(parts.Domain, "");
    }
}

TEST(TCrackUrlTest, ASecondSplitLeavesNoTraceOfTheFirst) {
    TCrackUrl parts;
    ASSERT_TRUE(parts.Crack("http://u:p@a.example.com:81/x/y.htm?q#f"));
    ASSERT_TRUE(parts.Crack("http://localhost/"));
    EXPECT_EQ(parts.Domain, "localhost");
    EXPECT_EQ(parts.UrlPath, "/");
    EXPECT_EQ(parts.Port, 80);
    EXPECT_EQ(parts.UrlUserName, "");
    EXPECT_EQ(parts.UrlPassword, "");
    EXPECT_EQ(parts.ExtraInfos, "");

    EXPECT_FALSE(parts.Crack("not a url"));
    EXPECT_EQ(parts.HostName, "");
    EXPECT_EQ(parts.Url, "not a url");
}

TEST(TCrackUrlTest, DirectoryOfPathTakesDottedLastSegmentsForFiles) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "/"},
        {"/", "/"},
        {"/index.html", "/"},
        {"/docs", "/"},
        {"/a/b/page.html", "/a/b/"},
        {"/a/b/c", "/a/b/c/"},
        {"/a/b/", "/a/b/"},
        {"/a/2.0", "/a/"},
        {"noslash", "/"},
        {"//", "//"},
        {"/a.b/c", "/a.b/c/"},
    };
    for (const auto& [path, directory] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(DirectoryOfPath(path), directory);
    }
}

TEST(TCrackUrlTest, LastPosCountsFromOne) {
    EXPECT_EQ(LastPos('/', "/a/b"), 3);
    EXPECT_EQ(LastPos('/', "abc"), 0);
    EXPECT_EQ(LastPos('/', ""), 0);
    EXPECT_EQ(LastPos('/', "/"), 1);
    EXPECT_EQ(LastPos('.', "a.b.c"), 4);
}

TEST(TCrackUrlTest, RegistrableDomainKeepsTheHostsCase) {
    EXPECT_EQ(RegistrableDomain("WWW.Example.Com"), "Example.Com");
    EXPECT_EQ(RegistrableDomain("co.uk"), "co.uk");
    EXPECT_EQ(RegistrableDomain("10.0.0.1"), "10.0.0.1");
    EXPECT_EQ(RegistrableDomain(""), "");
}

}  // namespace
