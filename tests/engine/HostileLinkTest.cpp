// Hostile link values through extraction and the link decision: each value stands in an anchor
// on a page that the crawler analyses, followed by a good link that must still be reported.
// Every case states exactly what is reported (address and type) or that the value is dropped.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "THttpScan.h"
#include "TImpl.h"

namespace {

const std::string kPage = "http://h.alpha.test/dir/page.htm";
const std::string kSentinel = "http://good.test/sentinel.htm";

using Found = std::pair<std::string, std::string>;  // reported address, type

// Analyses Body as the page kPage (depth 1, no network) and returns every reported link.
std::vector<Found> Analyse(const std::string& Body) {
    THttpScan scan;
    scan.SetFileOfResults("");
    std::vector<Found> found;
    scan.OnLinkFound = [&](THttpScan&, const std::string& url, const std::string& type,
                           const std::string&, const std::string&, const std::string&,
                           const std::string&, const std::string&, std::string&, char, int,
                           bool&) { found.emplace_back(url, type); };
    TImpl& impl = ImplOf(scan);
    impl.StartUrlParts.Crack(kPage);
    TPageContext page;
    page.PageParts.Crack(kPage);
    impl.AnalysePage(page, Body);
    return found;
}

std::string Anchor(const std::string& Value) {
    return "<a href=\"" + Value + "\">x</a>\r\n";
}

struct Case {
    std::string name;
    std::string value;
    std::vector<Found> expected;  // before the sentinel; empty = dropped
};

std::string Printable(const std::string& s) {
    std::string out;
    for (unsigned char c : s.substr(0, 80)) {
        if (c >= 32 && c < 127) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return s.size() > 80 ? out + "...(" + std::to_string(s.size()) + " bytes)" : out;
}

std::vector<Case> HostileCases() {
    const std::string dir = "http://h.alpha.test/dir/";
    const std::string longAbsolute = "http://h.alpha.test/" + std::string(9980, 'a') + ".htm";
    const std::string longHost = "http://" + std::string(300, 'a') + ".test/x.htm";
    using V = std::vector<Found>;
    return {
        {"plain relative", "x.htm", V{{dir + "x.htm", "htm"}}},
        {"NUL inside", std::string("a\0b.htm", 7), V{{dir + "ab.htm", "htm"}}},
        {"NUL first", std::string("\0c.htm", 6), V{{dir + "c.htm", "htm"}}},
        {"control bytes and tab",
         "c\x01"
         "d\te\x1f.htm",
         V{{dir + "cde.htm", "htm"}}},
        {"carriage return and line feed", "f\r\ng.htm", V{{dir + "fg.htm", "htm"}}},
        {"escape byte", "\x1b[0mh.htm", {}},  // "[" is a script expression
        {"DEL byte", "h\x7fi.htm", {}},       // refused by the URL parser
        // The resolution escapes bytes above 127 (as a browser does); an absolute value keeps them.
        // Bytes that are not UTF-8 are read as Latin-1 and sent as UTF-8, as a browser does.
        {"high bytes", "\x80\xa0\xff.htm", V{{dir + "%C2%80%C2%A0%C3%BF.htm", "htm"}}},
        {"high bytes absolute", "http://x.test/\xe4.htm", V{{"http://x.test/%C3%A4.htm", "htm"}}},
        // Character references are decoded before the value is used, as in a browser.
        {"&amp; in query", "list.asp?a=1&amp;b=2", V{{dir + "list.asp?a=1&b=2", "htm"}}},
        {"&amp; alone", "&amp;", V{{dir + "&", "htm"}}},
        {"entity-hidden javascript", "jav&#x61;script:x.htm", {}},
        {"mailto in references", "mailto:anna&#37;&#52;&#48;example&#46;org",
         V{{"anna@example.org", "mail"}}},
        {"entity-hidden mailto", "&#109;ailto:b&#64;example.org", V{{"b@example.org", "mail"}}},
        {"unknown and unterminated references", "x.php?a=1&foo;b=2&ampc=3",
         V{{dir + "x.php?a=1&foo;b=2&ampc=3", "htm"}}},
        {"named reference outside ASCII", "&Uuml;ber.pdf", V{{dir + "%C3%9Cber.pdf", "pdf"}}},
        {"reference to a control character", "a&#10;b.htm", V{{dir + "a&", "htm"}}},
        {"scheme-relative host and path", "//other.test/x.htm",
         V{{"http://other.test/x.htm", "htm"}}},
        {"scheme-relative host only", "//other.test", V{{"http://other.test/", "htm"}}},
        {"scheme-relative with userinfo", "//user:pw@other.test/y.htm",
         V{{"http://user:pw@other.test/y.htm", "htm"}}},
        {"data URL", "data:text/html;base64,PGgxPg==", {}},
        {"data URL image", "data:image/png;base64,iVBORw0KGgo=", {}},
        {"javascript in odd case with call", "JaVaScRiPt:alert(1)", V{{dir + "1", "htm"}}},
        {"javascript without call", "JAVASCRIPT:history.back", {}},
        {"javascript after blank", " javascript:x.htm", {}},
        {"javascript split by tab", "java\tscript:x.htm", {}},
        {"javascript split by NUL", std::string("javas\0cript:y.htm", 17), {}},
        {"javascript void", "javascript:void(0)", V{{dir + "0", "htm"}}},
        {"vbscript", "vbscript:msgbox", {}},
        {"file URL", "file:///etc/passwd", {}},
        {"ftp file", "ftp://host.test/file.zip", {}},
        {"ftp with query", "ftp://host.test/list?x", V{{"ftp://host.test/list?x", "htm"}}},
        {"userinfo absolute", "http://user:secret@other.test/x.htm",
         V{{"http://user:secret@other.test/x.htm", "htm"}}},
        // A value that names its scheme keeps its brackets; in other values they mark a script.
        {"IPv6 literal with port", "http://[::1]:8080/a.htm",
         V{{"http://[::1]:8080/a.htm", "htm"}}},
        {"IPv6 literal without dot", "http://[::1]/", {}},  // no type, as any URL without a dot
        {"IPv6 scheme-relative", "//[::1]/p.htm", {}},
        {"IPv6 unclosed", "http://[::1/x.htm", V{{"http://[::1/x.htm", "htm"}}},  // as http:x.htm
        {"bad port", "http://h.alpha.test:99999/x.htm",
         V{{"http://h.alpha.test:99999/x.htm", "htm"}}},
        {"http without slashes", "http:x.htm", V{{"http:x.htm", "htm"}}},
        {"https mixed case", "HtTpS://Other.Test/A.HTM", V{{"HtTpS://Other.Test/A.HTM", "htm"}}},
        {"jpeg in capitals", "HTTP://Host.test/Pic.JPEG", V{{"HTTP://Host.test/Pic.JPEG", "jpg"}}},
        {"URL ending in dot", "http://host.test/file.", {}},
        // Resolved against the page itself, not its folder.
        {"fragment only", "#top", V{{kPage, "htm"}}},
        {"query only", "?page=2", V{{kPage + "?page=2", "htm"}}},
        {"climbing above the root", "../../../../x.htm", V{{"http://h.alpha.test/x.htm", "htm"}}},
        {"empty value", "", {}},
        {"equals sign only", "=", {}},
        {"top.window", "top.window.location", {}},
        {"concatenation", "a+b.htm", {}},
        {"array access", "list[1].htm", {}},
        {"10,000-byte relative value", std::string(9996, 'a') + ".htm", {}},
        {"10,000-byte absolute value", longAbsolute, V{{longAbsolute, "htm"}}},
        {"10,000 open parentheses", std::string(10000, '('), {}},
        {"long host label", longHost, V{{longHost, "htm"}}},
        {"mailto escaped at sign", "mailto:Anna%40Example.com", V{{"Anna@Example.com", "mail"}}},
        {"mailto without an address", "mailto:Anna Muster", {}},
        {"mailto with NUL", std::string("MAILTO:a\0b@example.com", 22),
         V{{"ab@example.com", "mail"}}},
        {"mailto with high bytes", "mailto:\xe4\xff@example.com",
         V{{"\xe4\xff@example.com", "mail"}}},
        {"mailto with subject", "mailto:x@y.test?subject=Hi", V{{"x@y.test", "mail"}}},
        {"mailto empty", "mailto:", {}},
        {"mailto inside script", "javascript:location.href=mailto:s@y.test",
         V{{"s@y.test", "mail"}}},
    };
}

TEST(HostileLinkTest, EveryValueHasItsExactOutcomeAndTheNextLinkSurvives) {
    for (const Case& c : HostileCases()) {
        SCOPED_TRACE(c.name + ": " + Printable(c.value));
        std::vector<Found> expected = c.expected;
        expected.emplace_back(kSentinel, "htm");
        EXPECT_EQ(Analyse(Anchor(c.value) + Anchor(kSentinel)), expected);
    }
}

TEST(HostileLinkTest, AllHostileValuesOnOnePageKeepTheLastGoodLink) {
    std::string body = "<html><body>";
    for (const Case& c : HostileCases()) body += Anchor(c.value);
    body += Anchor(kSentinel);
    const std::vector<Found> found = Analyse(body);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.back(), Found(kSentinel, "htm"));
}

// Every byte written as a percent escape stays escaped: the resolution neither decodes it nor
// lets it end the value.
TEST(HostileLinkTest, PercentEscapesOfEveryByteAreKeptAsWritten) {
    for (int b = 0; b < 256; ++b) {
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", b);
        const std::string value = std::string("p") + escape + "q.htm";
        SCOPED_TRACE(value);
        const std::vector<Found> expected = {{"http://h.alpha.test/dir/" + value, "htm"},
                                             {kSentinel, "htm"}};
        EXPECT_EQ(Analyse(Anchor(value) + Anchor(kSentinel)), expected);
    }
}

// A raw byte in a value: control bytes vanish, quotes, commas and blanks end the value, the
// rest is kept as it is.
TEST(HostileLinkTest, EveryRawByteInAValueGivesAKnownOutcome) {
    for (int b = 1; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const std::string value = std::string("r") + c + "s.htm";
        SCOPED_TRACE("byte " + std::to_string(b));
        std::vector<Found> found = Analyse(Anchor(value) + Anchor(kSentinel));
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.back(), Found(kSentinel, "htm"));
        found.pop_back();
        const std::string dir = "http://h.alpha.test/dir/";
        if (b < 32) {
            EXPECT_EQ(found, (std::vector<Found>{{dir + "rs.htm", "htm"}}));
        } else if (c == ' ' || c == '"' || c == '\'' || c == ',' || c == '>') {
            EXPECT_EQ(found, (std::vector<Found>{{dir + "r", "htm"}}));
        } else if (c == '(') {
            // Taken for a call: the argument is the value.
            EXPECT_EQ(found, (std::vector<Found>{{dir + "s.htm", "htm"}}));
        } else if (c == ')' || c == '+' || c == '[' || c == ']' || b == 127 || c == ':') {
            // Script expressions are dropped, DEL as a byte no URL may hold, and "r:s.htm" as
            // a link of the scheme "r", which is no web page.
            EXPECT_TRUE(found.empty());
        } else if (c == '<') {
            EXPECT_EQ(found, (std::vector<Found>{{dir + "r", "htm"}}));
        } else if (c == '#') {
            EXPECT_EQ(found, (std::vector<Found>{{dir + "r", "htm"}}));
        } else if (c == '?' || c == '&') {
            EXPECT_EQ(found, (std::vector<Found>{{dir + value, "htm"}}));
        } else if (c == '/') {
            EXPECT_EQ(found, (std::vector<Found>{{dir + value, "htm"}}));
        } else if (b >= 128) {
            // A lone byte is not UTF-8: it is taken as Latin-1 and sent as UTF-8.
            char escape[7];
            std::snprintf(escape, sizeof escape, "%%C%d%%%02X", b < 0xC0 ? 2 : 3,
                          b < 0xC0 ? b : b - 0x40);
            EXPECT_EQ(found, (std::vector<Found>{{dir + "r" + escape + "s.htm", "htm"}}));
        } else {
            EXPECT_EQ(found, (std::vector<Found>{{dir + value, "htm"}}));
        }
    }
}

}  // namespace
