#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CurlSupport.h"
#include "EventLoopWait.h"
#include "FetchLimitsGuard.h"
#include "TCrackUrl.h"
#include "THttpGet.h"
#include "THttpThread.h"
#include "TestServer.h"
#include "ThreadCount.h"

namespace {

struct Outcome {
    bool finished = false;
    bool succeeded = false;
    bool skipped = false;
    int status = 0;
    std::string body;
    std::string headers;
    int contentLength = 0;
};

void Prepare(THttpGet& slot, const std::string& url) {
    slot.SlotState = slotIdle;
    slot.UrlParts.Crack(url);
    slot.FetchMode = fetchPage;
    slot.Connection.ProxyType = PROXY_DIRECT;
    slot.Referrer = "http://referrer.example/page.htm";
}

Outcome Finish(THttpGet& slot, int timeoutMs = 20000) {
    Outcome o;
    o.finished = WaitFor([&] { return slot.SlotState == slotFinished; }, timeoutMs);
    o.succeeded = slot.Succeeded;
    o.skipped = slot.Skipped;
    o.status = slot.StatusCode;
    o.body = slot.Body;
    o.headers = slot.Headers;
    o.contentLength = slot.ContentLength;
    return o;
}

Outcome Fetch(const std::string& url, const std::function<void(THttpGet&)>& setup = {}) {
    THttpGet slot;
    Prepare(slot, url);
    if (setup) setup(slot);
    slot.StartFetch();
    return Finish(slot);
}

// Starts the next download of a slot that has finished its last one.
Outcome FetchAgain(THttpGet& slot, const std::string& url) {
    slot.SlotState = slotIdle;
    slot.UrlParts.Crack(url);
    slot.StartFetch();
    return Finish(slot);
}

TEST(THttpGetTest, PageContentTypesAreHtmlAndXhtmlInAnyCase) {
    const std::pair<const char*, bool> cases[] = {
        {"text/html", true},
        {"text/html; charset=iso-8859-1", true},
        {"TEXT/HTML", true},
        {"Text/Html;Charset=UTF-8", true},
        {"application/xhtml+xml", true},
        {"APPLICATION/XHTML+XML; charset=utf-8", true},
        {"text/plain", false},
        {"image/gif", false},
        {"application/xml", false},
        {"", false},
    };
    for (const auto& [type, page] : cases) EXPECT_EQ(IsPageContentType(type), page) << type;
}

TEST(THttpGetTest, ContentTypeGateReadsPagesOnly) {
    TestServer server(R"({"routes": {
        "/latin": {"content_type": "text/html; charset=iso-8859-1", "body": "<p>caf\u00e9</p>"},
        "/upper": {"content_type": "TEXT/HTML", "body": "<p>x</p>"},
        "/xhtml": {"content_type": "application/xhtml+xml", "body": "<p>x</p>"},
        "/image": {"content_type": "image/gif", "body": "GIF89a"},
        "/none":  {"content_type": null, "body": "<p>x</p>"}}})");
    ASSERT_TRUE(server.Start());

    const struct {
        const char* path;
        bool succeeded, skipped;
        std::optional<std::string> body;  // none: not looked at
    } cases[] = {
        // decoded from its charset into UTF-8
        {"/latin", true, false, "<p>caf\xc3\xa9</p>"},
        // a type in capitals, and XHTML, are pages too
        {"/upper", true, false, "<p>x</p>"},
        {"/xhtml", true, false, "<p>x</p>"},
        {"/image", false, true, ""},
        // without any Content-Type the download fails; it is not skipped
        {"/none", false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const Outcome o = Fetch(server.Url(c.path));
        ASSERT_TRUE(o.finished);
        EXPECT_EQ(o.succeeded, c.succeeded);
        EXPECT_EQ(o.skipped, c.skipped);
        EXPECT_EQ(o.status, 200);
        if (c.body) {
            EXPECT_EQ(o.body, *c.body);
        }
    }
}

TEST(THttpGetTest, HeaderNoticeCarriesTheResponseAndMayRefuseTheBody) {
    TestServer server(R"({"routes": {
        "/page": {"body": "<html>hello</html>", "headers": [["X-Test", "yes"]]}}})");
    ASSERT_TRUE(server.Start());

    int calls = 0;
    std::string seenUrl, seenType, seenHeaders;
    int seenStatus = 0, seenLength = -1, seenDepth = 0, seenArea = -1;
    auto watch = [&](THttpGet& slot, bool refuse) {
        slot.Depth = 4;
        slot.CountArea = 7;
        slot.OnHeader = [&, refuse](THttpGet&, const std::string& url, int countArea, bool& accept,
                                    int depth, int length, const std::string& type, int status,
                                    const std::string& headers) {
            ++calls;
            seenUrl = url;
            seenArea = countArea;
            seenDepth = depth;
            seenLength = length;
            seenType = type;
            seenStatus = status;
            seenHeaders = headers;
            EXPECT_TRUE(accept);
            if (refuse) accept = false;
        };
    };

    Outcome kept = Fetch(server.Url("/page"), [&](THttpGet& s) { watch(s, false); });
    EXPECT_TRUE(kept.succeeded);
    EXPECT_EQ(kept.body, "<html>hello</html>");
    EXPECT_EQ(kept.contentLength, 18);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenUrl, server.Url("/page"));
    EXPECT_EQ(seenArea, 7);
    EXPECT_EQ(seenDepth, 4);
    EXPECT_EQ(seenLength, 18);
    EXPECT_EQ(seenType, "text/html");
    EXPECT_EQ(seenStatus, 200);
    EXPECT_EQ(seenHeaders.rfind("HTTP/1.0 200", 0), 0u) << seenHeaders;
    EXPECT_NE(seenHeaders.find("X-Test: yes\r\n"), std::string::npos);
    EXPECT_EQ(seenHeaders.substr(seenHeaders.size() - 4), "\r\n\r\n");

    Outcome refused = Fetch(server.Url("/page"), [&](THttpGet& s) { watch(s, true); });
    EXPECT_FALSE(refused.succeeded);
    EXPECT_TRUE(refused.skipped);
    EXPECT_EQ(refused.body, "");

    // A handler that cannot refuse: the body is read without waiting for it, and it still
    // runs, with the same values, before the end of the download is known.
    calls = 0;
    seenHeaders.clear();
    Outcome unasked = Fetch(server.Url("/page"), [&](THttpGet& s) {
        watch(s, true);
        s.HeaderMayRefuse = false;
    });
    EXPECT_TRUE(unasked.succeeded);
    EXPECT_EQ(unasked.body, "<html>hello</html>");
    EXPECT_EQ(unasked.contentLength, 18);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenStatus, 200);
    EXPECT_NE(seenHeaders.find("X-Test: yes\r\n"), std::string::npos);
}

TEST(THttpGetTest, SendsAnHttp10GetWithAgentReferrerAndNoCache) {
    TestServer server(R"({"routes": {"/p.htm": {"body": "x"}}})");
    ASSERT_TRUE(server.Start());
    Outcome o = Fetch(server.Url("/p.htm?a=1#frag"), [&](THttpGet& s) {
        s.Connection.Agent = "TestAgent/1.0";
        s.Referrer =
            "http://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/from.htm?token=1";
    });
    EXPECT_TRUE(o.succeeded);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const TestRequest& r = requests[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.version, "HTTP/1.0");
    EXPECT_EQ(r.target, "/p.htm?a=1");
    EXPECT_EQ(r.headers.at("user-agent"), "TestAgent/1.0");
    // Credentials written in the linking page's URL never travel in a referrer.
    EXPECT_EQ(r.headers.at("referer"), server.Url("/from.htm?token=1"));
    EXPECT_EQ(r.headers.at("pragma"), "no-cache");
    EXPECT_EQ(r.headers.at("connection"), "keep-alive");
    // Compressed answers are asked for (a mend: real servers send a fifth of the bytes).
    EXPECT_EQ(r.headers.at("accept-encoding"), "gzip, deflate, br, zstd");
}

TEST(THttpGetTest, OtherOriginsGetTheReferrersOriginOnly) {
    const struct {
        const char *Referrer, *Target, *Sent;
    } cases[] = {
        {"http://h.test/a/p.htm?token=1", "http://h.test/b.htm", "http://h.test/a/p.htm?token=1"},
        {"http://H.test:80/p.htm", "http://h.test/b.htm", "http://H.test:80/p.htm"},
        {"http://u:pw@h.test/p.htm", "http://h.test/b.htm", "http://h.test/p.htm"},
        {"http://h.test/p.htm?token=1", "http://other.test/b.htm", "http://h.test/"},
        {"http://h.test/p.htm", "http://h.test:8080/b.htm", "http://h.test/"},
        {"http://h.test:8080/p.htm", "http://h.test/b.htm", "http://h.test:8080/"},
        {"http://h.test/p.htm", "https://h.test/b.htm", "http://h.test/"},
        {"https://h.test/p.htm?token=1", "https://other.test/b.htm", "https://h.test/"},
        {"https://u:pw@h.test:8443/p.htm", "https://other.test/", "https://h.test:8443/"},
        {"https://h.test/p.htm", "http://h.test/b.htm", ""},  // never from https to http
        {"https://h.test/p.htm", "http://other.test/b.htm", ""},
        {"", "http://h.test/b.htm", ""},
        {"mailto:a@h.test", "http://h.test/b.htm", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReferrerFor(c.Referrer, c.Target), c.Sent) << c.Referrer << " -> " << c.Target;

    TestServer server(R"({"routes": {"/p.htm": {"body": "x"}}})");
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(Fetch(server.Url("/p.htm"), [](THttpGet& s) {
                    s.Referrer = "http://referrer.example/from.htm?token=secret";
                }).succeeded);
    EXPECT_EQ(server.Requests().at(0).headers.at("referer"), "http://referrer.example/");
}

TEST(THttpGetTest, ControlBytesInAgentOrReferrerCannotAddHeaders) {
    TestServer server(R"({"routes": {"/p.htm": {"body": "x"}}})");
    ASSERT_TRUE(server.Start());
    Outcome o = Fetch(server.Url("/p.htm"), [](THttpGet& s) {
        s.Connection.Agent = "Agent\r\nX-Injected: 1";
        s.Referrer = "http://a.example/\r\nX-Other: 2";
    });
    EXPECT_TRUE(o.succeeded);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].headers.count("x-injected"), 0u);
    EXPECT_EQ(requests[0].headers.count("x-other"), 0u);
    EXPECT_EQ(requests[0].headers.at("user-agent"), "AgentX-Injected: 1");
}

TEST(THttpGetTest, BasicAuthIsAnsweredOnceWithTheCredentials) {
    TestServer server(R"({"routes": {
        "/secret": {"body": "<p>inside</p>", "auth": {"user": "anna", "password": "pw"}}}})");
    ASSERT_TRUE(server.Start());

    const std::string origin = OriginKey(server.Url("/"));
    Outcome right = Fetch(server.Url("/secret"), [&](THttpGet& s) {
        s.Connection.UserName = "anna";
        s.Connection.Password = "pw";
        s.Connection.CredentialOrigin = origin;
    });
    EXPECT_TRUE(right.succeeded);
    EXPECT_EQ(right.status, 200);
    EXPECT_EQ(right.body, "<p>inside</p>");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].headers.count("authorization"), 0u);
    EXPECT_EQ(requests[1].headers.at("authorization"), "Basic YW5uYTpwdw==");

    Outcome wrong = Fetch(server.Url("/secret"), [&](THttpGet& s) {
        s.Connection.UserName = "anna";
        s.Connection.Password = "nope";
        s.Connection.CredentialOrigin = origin;
    });
    EXPECT_FALSE(wrong.succeeded);
    EXPECT_FALSE(wrong.skipped);
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(server.CountRequests("/secret"), 4);  // exactly two sends for this download

    // Credentials bound to another origin (or to none) are not sent: the 401 is a failure.
    for (const std::string& other : {std::string("http://127.0.0.1:1"), std::string()}) {
        Outcome foreign = Fetch(server.Url("/secret"), [&](THttpGet& s) {
            s.Connection.UserName = "anna";
            s.Connection.Password = "pw";
            s.Connection.CredentialOrigin = other;
        });
        EXPECT_FALSE(foreign.succeeded);
        EXPECT_EQ(foreign.status, 401);
    }
    EXPECT_EQ(server.CountRequests("/secret"), 6);
    int withCredentials = 0;
    for (const TestRequest& r : server.Requests())
        withCredentials += r.headers.count("authorization");
    EXPECT_EQ(withCredentials, 2);  // the first two downloads' second sends only
}

TEST(THttpGetTest, ProxyCredentialsAreSentOnceAfterA407) {
    TestServer target(R"({"routes": {"/page.htm": {"body": "<p>via proxy</p>"}}})");
    TestServer proxy(R"({"proxy": {"user": "pu", "password": "ppw"}})");
    ASSERT_TRUE(target.Start());
    ASSERT_TRUE(proxy.Start());

    Outcome o = Fetch(target.Url("/page.htm"), [&](THttpGet& s) {
        s.Connection.ProxyType = PROXY_USEPROXY;
        s.Connection.ProxyAddress = "127.0.0.1";
        s.Connection.ProxyPort = proxy.Port();
        s.Connection.ProxyUser = "pu";
        s.Connection.ProxyPassword = "ppw";
    });
    EXPECT_TRUE(o.succeeded);
    EXPECT_EQ(o.body, "<p>via proxy</p>");
    auto seen = proxy.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].proxy);
    EXPECT_EQ(seen[0].target, target.Url("/page.htm"));
    EXPECT_EQ(seen[0].headers.count("proxy-authorization"), 0u);
    EXPECT_EQ(seen[1].headers.at("proxy-authorization"), "Basic cHU6cHB3");
    EXPECT_EQ(target.CountRequests("/page.htm"), 1);
}

TEST(THttpGetTest, ARedirectEndsWithItsTargetAndAHopIsCreditedToTheUrlAskedFor) {
    TestServer server(R"({"routes": {
        "/old.htm": {"redirect": "/new.htm", "status": 301, "body": "<p>moved</p>"},
        "/hop.htm": {"redirect": "old.htm?x=1"},
        "/new.htm": {"body": "<p>new</p>"},
        "/file.htm": {"redirect": "file:///etc/passwd"}}})");
    ASSERT_TRUE(server.Start());

    // The slot follows nothing itself: the scheduler checks each hop first.
    THttpGet slot;
    Prepare(slot, server.Url("/hop.htm"));
    slot.StartFetch();
    Outcome o = Finish(slot);
    EXPECT_FALSE(o.succeeded);
    EXPECT_EQ(slot.Failure, TFetchFailure::None);
    EXPECT_EQ(o.body, "");
    EXPECT_EQ(slot.RedirectTo, server.Url("/old.htm?x=1"));  // resolved against the hop
    EXPECT_EQ(server.CountRequests("/old.htm"), 0);

    // A hop is asked for in the name of the entry's URL.
    slot.SlotState = slotIdle;
    slot.HopUrl = server.Url("/old.htm");
    slot.StartFetch();
    Finish(slot);
    EXPECT_EQ(slot.RedirectTo, server.Url("/new.htm"));
    slot.SlotState = slotIdle;
    slot.HopUrl = server.Url("/new.htm");
    slot.StartFetch();
    o = Finish(slot);
    EXPECT_TRUE(o.succeeded);
    EXPECT_EQ(o.status, 200);
    EXPECT_EQ(o.body, "<p>new</p>");
    EXPECT_EQ(slot.RedirectTo, "");
    EXPECT_EQ(slot.UrlParts.Url, server.Url("/hop.htm"));
    EXPECT_EQ(slot.FinalUrl, server.Url("/new.htm"));  // where the page's links resolve
    slot.HopUrl.clear();
    EXPECT_EQ(FetchAgain(slot, server.Url("/new.htm")).body, "<p>new</p>");
    EXPECT_EQ(slot.FinalUrl, "");  // nothing redirected it
    // The referrer of every hop is the linking page's, as its origin allows.
    for (const TestRequest& r : server.Requests())
        EXPECT_EQ(r.headers.at("referer"), "http://referrer.example/");

    // Another scheme is the scheduler's to refuse; nothing local is read here.
    THttpGet other;
    Prepare(other, server.Url("/file.htm"));
    other.StartFetch();
    EXPECT_EQ(Finish(other).body, "");
    EXPECT_EQ(other.RedirectTo, "file:///etc/passwd");
}

TEST(THttpGetTest, OnlyHttpAndHttpsAreFetched) {
    // Other schemes do not split, and a slot with an address that did not split starts nothing.
    THttpGet slot;
    Prepare(slot, "file:///etc/hostname");
    EXPECT_FALSE(slot.UrlParts.Valid);
    slot.StartFetch();
    EXPECT_EQ(slot.SlotState, slotIdle);
    EXPECT_FALSE(slot.WorkerActive);
}

// Sets environment variables for one test and restores the old values.
class EnvironmentGuard {
public:
    void Set(const char* Name, const std::string& Value) {
        const char* old = std::getenv(Name);
        m_saved.emplace_back(Name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(Name, Value.c_str(), 1);
    }
    ~EnvironmentGuard() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST(THttpGetTest, AChosenProxyIsUsedEvenForHostsThatNoProxyNames) {
    TestServer target(R"({"routes": {"/page.htm": {"body": "<p>page</p>"}}})");
    TestServer proxy(R"({"routes": {}})");  // forwards every absolute-form request
    ASSERT_TRUE(target.Start());
    ASSERT_TRUE(proxy.Start());
    EnvironmentGuard environment;
    environment.Set("http_proxy", "http://127.0.0.1:" + std::to_string(proxy.Port()));
    environment.Set("no_proxy", "127.0.0.1,localhost");

    Outcome chosen = Fetch(target.Url("/page.htm"), [&](THttpGet& s) {
        s.Connection.ProxyType = PROXY_USEPROXY;
        s.Connection.ProxyAddress = "127.0.0.1";
        s.Connection.ProxyPort = proxy.Port();
    });
    EXPECT_TRUE(chosen.succeeded);
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].target, target.Url("/page.htm"));

    // The system's settings keep their own exceptions: no_proxy sends this host direct.
    Outcome system =
        Fetch(target.Url("/page.htm"), [](THttpGet& s) { s.Connection.ProxyType = PROXY_DEFAULT; });
    EXPECT_TRUE(system.succeeded);
    EXPECT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(target.CountRequests("/page.htm"), 2);
}

TEST(THttpGetTest, BodyDeadlineCountsFromTheStartOfTheDownload) {
    TestServer server(R"({"routes": {
        "/slow": {"body": "0123456789", "body_repeat": 4, "trickle": {"bytes": 4, "interval": 0.25}},
        "/quick": {"body": "0123456789", "body_repeat": 4}}})");
    ASSERT_TRUE(server.Start());
    Outcome slow = Fetch(server.Url("/slow"), [](THttpGet& s) { s.TimeOut = 1; });
    ASSERT_TRUE(slow.finished);
    EXPECT_FALSE(slow.succeeded);
    EXPECT_FALSE(slow.skipped);
    EXPECT_EQ(slow.status, 200);
    Outcome quick = Fetch(server.Url("/quick"), [](THttpGet& s) { s.TimeOut = 1; });
    EXPECT_TRUE(quick.succeeded);
    EXPECT_EQ(quick.body.size(), 40u);
}

TEST(THttpGetTest, AServerThatNeverAnswersEndsAsAFailure) {
    FetchLimitsGuard guard;
    FetchLimits().LowSpeedTimeSec = 1;
    TestServer server(R"({"routes": {
        "/silent": {"body": "x", "delay_before_headers": 20},
        "/stalled": {"body": "x", "delay_after_headers": 20}}})");
    ASSERT_TRUE(server.Start());
    for (const char* path : {"/silent", "/stalled"}) {
        SCOPED_TRACE(path);
        Outcome o = Fetch(server.Url(path));
        ASSERT_TRUE(o.finished);
        EXPECT_FALSE(o.succeeded);
        EXPECT_FALSE(o.skipped);
    }
}

TEST(THttpGetTest, TheTimeOutHoldsWhileTheServerIsSilent) {
    // The stall limit stays long: only the download's own time may end these.
    TestServer server(R"({"routes": {
        "/silent": {"body": "x", "delay_before_headers": 30},
        "/stalled": {"body": "<p>", "delay_after_headers": 30},
        "/login": {"body": "x", "auth": {"user": "u", "password": "p"}, "delay_before_headers": 0.6}}})");
    ASSERT_TRUE(server.Start());
    const std::string origin = OriginKey(server.Url("/"));
    for (const char* path : {"/silent", "/stalled", "/login"}) {
        SCOPED_TRACE(path);
        THttpGet slot;
        Prepare(slot, server.Url(path));
        slot.TimeOut = 1;
        slot.Connection.UserName = "u";
        slot.Connection.Password = "p";
        slot.Connection.CredentialOrigin = origin;
        const auto start = std::chrono::steady_clock::now();
        slot.StartFetch();
        Outcome o = Finish(slot, 8000);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(o.finished);
        EXPECT_FALSE(o.succeeded);
        // The one-second time-out, not the server's 30 s; wide enough for a loaded machine.
        EXPECT_LT(took, std::chrono::seconds(6));
    }
}

// Downloads that block their worker: no answer, no body after the headers, a body in drops.
const char* const kBlockingRoutes = R"({"routes": {
    "/silent": {"body": "x", "delay_before_headers": 30},
    "/stalled": {"body": "x", "delay_after_headers": 30},
    "/trickling": {"body": "<p>", "body_repeat": 100000, "trickle": {"bytes": 8, "interval": 0.05}}}})";
const char* const kBlockingPaths[] = {"/silent", "/stalled", "/trickling"};

TEST(THttpGetTest, StopFetchEndsABlockedWorker) {
    TestServer server(kBlockingRoutes);
    ASSERT_TRUE(server.Start());
    for (const char* path : kBlockingPaths) {
        SCOPED_TRACE(path);
        THttpGet slot;
        Prepare(slot, server.Url(path));
        slot.StartFetch();
        ASSERT_TRUE(WaitFor([&] { return server.CountRequests(path) == 1; }));
        SpinFor(200);
        EXPECT_EQ(slot.SlotState, slotDownloading);
        slot.StopFetch();
        EXPECT_FALSE(slot.WorkerActive);
        EXPECT_EQ(slot.SlotState, slotDownloading);  // until the worker's end arrives
        Outcome o = Finish(slot, 5000);
        EXPECT_TRUE(o.finished);
        EXPECT_FALSE(o.succeeded);
    }
}

TEST(THttpGetTest, ASlotGoesOnlyAfterItsWorkerThread) {
    TestServer server(kBlockingRoutes);
    ASSERT_TRUE(server.Start());
    for (const char* path : kBlockingPaths) {
        SCOPED_TRACE(path);
        const int before = EngineThreadCount();
        {
            THttpGet slot;
            Prepare(slot, server.Url(path));
            slot.StartFetch();
            ASSERT_TRUE(WaitFor([&] { return server.CountRequests(path) == 1; }));
            EXPECT_EQ(EngineThreadCount(), before + 1);
        }
        // Its transfer and connections end with it, not after the program's libcurl.
        EXPECT_EQ(EngineThreadCount(), before);
    }
}

TEST(THttpGetTest, EmptyBodyFailsAndNulBytesAreDroppedAlone) {
    TestServer server(R"({"routes": {
        "/empty": {"body": ""},
        "/nul": {"body": "a\u0000b\u0000\u0000c<p>after</p>"}}})");
    ASSERT_TRUE(server.Start());
    Outcome empty = Fetch(server.Url("/empty"));
    EXPECT_FALSE(empty.succeeded);
    EXPECT_FALSE(empty.skipped);
    EXPECT_EQ(empty.status, 200);
    Outcome nul = Fetch(server.Url("/nul"));
    EXPECT_TRUE(nul.succeeded);
    EXPECT_EQ(nul.body, "abc<p>after</p>");
}

TEST(THttpGetTest, HugeHeadersAreReadAndOversizedBodiesFail) {
    FetchLimitsGuard guard;
    TestServer server(R"({"routes": {
        "/huge": {"body": "<p>ok</p>", "huge_headers": 6000},
        "/big": {"body": "0123456789", "body_repeat": 500}}})");
    ASSERT_TRUE(server.Start());
    Outcome huge = Fetch(server.Url("/huge"));
    EXPECT_TRUE(huge.succeeded);
    EXPECT_GT(huge.headers.size(), 6000u);
    EXPECT_EQ(huge.body, "<p>ok</p>");

    FetchLimits().MaxBodyBytes = 1000;
    Outcome big = Fetch(server.Url("/big"));
    EXPECT_FALSE(big.succeeded);
    EXPECT_EQ(big.body, "");
}

TEST(THttpGetTest, HttpsIsFetchedOverVerifiedTls) {
    FetchLimitsGuard guard;
    TestServer server(R"({"routes": {"/s.htm": {"body": "<p>secure</p>"}}})", true);
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(server.BaseUrl().rfind("https://", 0), 0u);

    // Without the test's own authority the certificate is refused.
    FetchLimits().CaFile = "/nonexistent-ca.pem";
    EXPECT_FALSE(Fetch(server.Url("/s.htm")).succeeded);

    FetchLimits().CaFile = server.CaFile();
    Outcome o = Fetch(server.Url("/s.htm"));
    EXPECT_TRUE(o.succeeded);
    EXPECT_EQ(o.body, "<p>secure</p>");
}

TEST(THttpGetTest, AReusedSlotForgetsTheStatusOfItsLastDownload) {
    TestServer server(R"({"routes": {"/ok.htm": {"body": "<p>ok</p>"}}})");
    ASSERT_TRUE(server.Start());
    THttpGet slot;
    Prepare(slot, server.Url("/ok.htm"));
    slot.StartFetch();
    Outcome first = Finish(slot);
    ASSERT_TRUE(first.succeeded);
    ASSERT_EQ(first.status, 200);

    Outcome second = FetchAgain(slot, "http://127.0.0.1:1/nothing-listens.htm");
    ASSERT_TRUE(second.finished);
    EXPECT_FALSE(second.succeeded);
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.body, "");
}

std::vector<int> ConnectionsOf(const TestServer& server) {
    std::vector<int> numbers;
    for (const TestRequest& r : server.Requests()) numbers.push_back(r.connection);
    return numbers;
}

TEST(THttpGetTest, ASlotKeepsItsConnectionForTheNextDownload) {
    TestServer server(R"({"keep_alive": 10, "routes": {
        "/a.htm": {"body": "<p>a</p>"}, "/b.htm": {"body": "<p>bb</p>"},
        "/c.htm": {"body": "<p>ccc</p>"}}})");
    ASSERT_TRUE(server.Start());
    THttpGet slot;
    Prepare(slot, server.Url("/a.htm"));
    slot.StartFetch();
    EXPECT_EQ(Finish(slot).body, "<p>a</p>");
    EXPECT_EQ(FetchAgain(slot, server.Url("/b.htm")).body, "<p>bb</p>");
    EXPECT_EQ(FetchAgain(slot, server.Url("/c.htm")).body, "<p>ccc</p>");
    // Another slot has connections of its own.
    THttpGet other;
    Prepare(other, server.Url("/a.htm"));
    other.StartFetch();
    EXPECT_EQ(Finish(other).body, "<p>a</p>");
    EXPECT_EQ(ConnectionsOf(server), (std::vector<int>{1, 1, 1, 2}));
}

TEST(THttpGetTest, AnUnfinishedAnswerNeverLeaksIntoTheNextDownload) {
    TestServer server(R"({"keep_alive": 10, "routes": {
        "/long": {"body": "<p>long</p>", "body_repeat": 100000, "trickle": {"bytes": 4096, "interval": 0.05}},
        "/picture.gif": {"content_type": "image/gif", "body": "GIF89a-and-more"},
        "/secret": {"body": "<p>secret</p>", "auth": {"user": "u", "password": "p"}},
        "/ok.htm": {"body": "<p>ok</p>"}}})");
    ASSERT_TRUE(server.Start());
    THttpGet slot;
    Prepare(slot, server.Url("/long"));
    slot.StartFetch();
    ASSERT_TRUE(WaitFor([&] { return server.CountRequests("/long") == 1; }));
    SpinFor(200);
    slot.StopFetch();
    ASSERT_TRUE(Finish(slot, 5000).finished);
    Outcome afterStop = FetchAgain(slot, server.Url("/ok.htm"));
    EXPECT_TRUE(afterStop.succeeded);
    EXPECT_EQ(afterStop.body, "<p>ok</p>");

    Outcome skipped = FetchAgain(slot, server.Url("/picture.gif"));
    EXPECT_TRUE(skipped.skipped);
    EXPECT_EQ(FetchAgain(slot, server.Url("/ok.htm")).body, "<p>ok</p>");

    slot.Connection.UserName = "u";
    slot.Connection.Password = "p";
    slot.Connection.CredentialOrigin = OriginKey(server.Url("/"));
    EXPECT_EQ(FetchAgain(slot, server.Url("/secret")).body, "<p>secret</p>");
    slot.Connection.UserName.clear();
    slot.Connection.Password.clear();
    Outcome plain = FetchAgain(slot, server.Url("/ok.htm"));
    EXPECT_EQ(plain.body, "<p>ok</p>");
    // Credentials belong to the download that was given them, not to the connection.
    auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().headers.count("authorization"), 0u);

    // A stopped or refused answer was cut off with its connection; complete ones kept theirs.
    std::vector<int> connections = ConnectionsOf(server);
    ASSERT_EQ(connections.size(), 7u);  // long, ok, gif, ok, secret twice, ok
    EXPECT_NE(connections[1], connections[0]);
    EXPECT_NE(connections[3], connections[2]);
    EXPECT_EQ(connections[6], connections[5]);
}

TEST(THttpGetTest, AnIdleConnectionTheServerClosedIsReplacedUnnoticed) {
    TestServer server(R"({"keep_alive": 0.2, "routes": {
        "/a.htm": {"body": "<p>a</p>"}, "/b.htm": {"body": "<p>b</p>"}}})");
    ASSERT_TRUE(server.Start());
    THttpGet slot;
    Prepare(slot, server.Url("/a.htm"));
    slot.StartFetch();
    EXPECT_TRUE(Finish(slot).succeeded);
    SpinFor(600);
    Outcome second = FetchAgain(slot, server.Url("/b.htm"));
    EXPECT_TRUE(second.succeeded);
    EXPECT_EQ(second.status, 200);
    EXPECT_EQ(second.body, "<p>b</p>");
    EXPECT_EQ(ConnectionsOf(server), (std::vector<int>{1, 2}));
}

TEST(THttpGetTest, AnInvalidUrlStartsNoWorker) {
    THttpGet slot;
    Prepare(slot, std::string("http://host/a\0b", 15));
    slot.StartFetch();
    EXPECT_EQ(slot.SlotState, slotIdle);
    EXPECT_FALSE(slot.WorkerActive);
}

TEST(THttpGetTest, ConnectionLimitFollowsTheConcurrency) {
    SetConnectionLimit(6);
    EXPECT_EQ(MaxConnectionsPerServer(), 6);
    EXPECT_EQ(MaxConnectionsPer1_0Server(), 8);
    SetConnectionLimit(0);
    EXPECT_EQ(MaxConnectionsPerServer(), 6);
}

}  // namespace
