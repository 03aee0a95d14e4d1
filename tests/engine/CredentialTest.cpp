// Credentials stay with the host they are meant for: the user's HTTP credentials (sent in answer
// to a 401), credentials written in a URL, and the proxy credentials never reach another host
// after a redirect, and none of them reaches a referrer, a log line or the results file.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CurlSupport.h"
#include "EventLoopWait.h"
#include "FetchLimitsGuard.h"
#include "THttpScan.h"
#include "TestServer.h"

namespace {

const std::string kUser = "webUser7";
const std::string kPassword = "webSecret7";
const std::string kProxyUser = "proxyUser9";
const std::string kProxyPassword = "proxySecret9";

std::string Base64(const std::string& text) {
    return QByteArray::fromStdString(text).toBase64().toStdString();
}

// Every form in which a secret could leak: as written and as a Basic token.
std::vector<std::string> SecretForms() {
    return {kPassword,
            kProxyPassword,
            "urlSecret5",
            Base64(kUser + ":" + kPassword),
            Base64(kProxyUser + ":" + kProxyPassword),
            Base64("urlUser5:urlSecret5")};
}

class CredentialTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_resultsPath = m_dir.filePath("results.txt").toStdString();
    }

    // Runs one crawl with the user's credentials configured; logs and errors are collected.
    void Crawl(const std::string& start, const std::function<void(THttpScan&)>& setup = {}) {
        THttpScan scan;
        scan.SetProxyType(PROXY_DIRECT);
        scan.SetFileOfResults(m_resultsPath);
        scan.SetUserName(kUser);
        scan.SetPassword(kPassword);
        scan.SetProxyUser(kProxyUser);
        scan.SetProxyPassword(kProxyPassword);
        scan.SetRetries(1);
        scan.SetLogsEnabled(true);
        bool ended = false;
        scan.OnWorking = [&](THttpScan&, bool working) { ended = !working; };
        scan.OnLog = [&](THttpScan&, const std::string& line) { texts.push_back(line); };
        scan.OnError = [&](THttpScan&, const std::string& url, unsigned,
                           const std::string& message) { texts.push_back(url + message); };
        scan.OnLinkFound = [&](THttpScan&, const std::string& url, const std::string&,
                               const std::string& from, const std::string&, const std::string&,
                               const std::string&, const std::string&, std::string&, char, int,
                               bool&) { texts.push_back(url + " " + from); };
        if (setup) setup(scan);
        ASSERT_TRUE(scan.Start(start));
        ASSERT_TRUE(WaitFor([&] { return ended; }, 30000));
        std::ifstream in(m_resultsPath, std::ios::binary);
        std::stringstream results;
        results << in.rdbuf();
        texts.push_back(results.str());
    }

    // No secret in anything the crawler wrote, logged or raised.
    void ExpectNoSecretInTexts() {
        for (const std::string& text : texts)
            for (const std::string& secret : SecretForms())
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
    }

    static void ExpectNoCredentials(const TestServer& server, const std::string& path) {
        int seen = 0;
        for (const TestRequest& r : server.Requests()) {
            if (r.path != path) continue;
            ++seen;
            EXPECT_EQ(r.headers.count("authorization"), 0u) << path;
            EXPECT_EQ(r.headers.count("proxy-authorization"), 0u) << path;
        }
        EXPECT_GT(seen, 0) << path << " was never asked for";
    }

    // No referrer that any server received holds a secret or a user name.
    static void ExpectCleanReferrers(const TestServer& server) {
        for (const TestRequest& r : server.Requests()) {
            auto it = r.headers.find("referer");
            if (it == r.headers.end()) continue;
            for (const std::string& secret : SecretForms())
                EXPECT_EQ(it->second.find(secret), std::string::npos) << it->second;
            EXPECT_EQ(it->second.find("urlUser5"), std::string::npos) << it->second;
            EXPECT_EQ(it->second.find(kUser), std::string::npos) << it->second;
            EXPECT_EQ(it->second.find('@'), std::string::npos) << it->second;
        }
    }

    QTemporaryDir m_dir;
    std::string m_resultsPath;
    std::vector<std::string> texts;
};

std::string AuthRoute(const std::string& path, const std::string& redirect) {
    return "\"" + path + "\": {\"auth\": {\"user\": \"" + kUser + "\", \"password\": \"" +
           kPassword + "\"}, \"redirect\": \"" + redirect + "\"}";
}

TEST_F(CredentialTest, AnsweredCredentialsStayWithTheirHostAcrossRedirects) {
    FetchLimitsGuard guard;
    TestServer other(R"({"routes": {"/landing.htm": {"body": "<p>other</p>"}}})");
    TestServer secure(R"({"routes": {"/landing.htm": {"body": "<p>secure</p>"}}})", true);
    ASSERT_TRUE(other.Start());
    ASSERT_TRUE(secure.Start());
    FetchLimits().CaFile = secure.CaFile();
    // The same server under its other name: localhost instead of 127.0.0.1.
    TestServer first("{\"routes\": {" + AuthRoute("/to-port.htm", other.Url("/landing.htm")) +
                     ", " + AuthRoute("/to-https.htm", secure.Url("/landing.htm")) + ", " +
                     "\"/landing.htm\": {\"body\": \"<p>here</p>\"}}}");
    ASSERT_TRUE(first.Start());
    const std::string byName = "http://localhost:" + std::to_string(first.Port());
    TestServer named("{\"routes\": {" + AuthRoute("/to-name.htm", byName + "/landing.htm") + "}}");
    ASSERT_TRUE(named.Start());

    for (const std::string& start :
         {first.Url("/to-port.htm"), first.Url("/to-https.htm"), named.Url("/to-name.htm")}) {
        SCOPED_TRACE(start);
        Crawl(start);
    }
    // The first host got the credentials it asked for...
    bool answered = false;
    for (const TestRequest& r : first.Requests())
        if (r.path == "/to-port.htm" && r.headers.count("authorization")) answered = true;
    EXPECT_TRUE(answered);
    // ...and no other host, port or scheme ever saw them.
    ExpectNoCredentials(other, "/landing.htm");
    ExpectNoCredentials(secure, "/landing.htm");
    ExpectNoCredentials(first, "/landing.htm");
    ExpectNoSecretInTexts();
}

std::string LoginRoute(const std::string& path, const std::string& body) {
    return "\"" + path + "\": {\"auth\": {\"user\": \"" + kUser + "\", \"password\": \"" +
           kPassword + "\"}, \"body\": \"" + body + "\"}";
}

TEST_F(CredentialTest, OnlyTheStartOriginIsAnsweredWithTheLogin) {
    // A foreign host that asks for a login, linked directly and reached through redirects.
    TestServer foreign("{\"routes\": {" + LoginRoute("/login.htm", "<p>foreign</p>") + "}}");
    ASSERT_TRUE(foreign.Start());
    TestServer site("{\"routes\": {" +
                    LoginRoute("/index.htm", "<a href=\\\"" + foreign.Url("/login.htm") +
                                                 "\\\">f</a> <a href=/away.htm>a</a>") +
                    ", \"/away.htm\": {\"redirect\": \"" + foreign.Url("/login.htm") + "?r\"}}}");
    ASSERT_TRUE(site.Start());
    // A foreign page that sends the crawler back to the start site's login.
    TestServer bouncer("{\"routes\": {\"/back.htm\": {\"redirect\": \"" + site.Url("/index.htm") +
                       "?b\"}}}");
    ASSERT_TRUE(bouncer.Start());
    TestServer linker("{\"routes\": {\"/links.htm\": {\"body\": \"<a href=\\\"" +
                      bouncer.Url("/back.htm") + "\\\">b</a>\"}}}");
    ASSERT_TRUE(linker.Start());

    Crawl(site.Url("/index.htm"));
    // The start page got the login; the foreign host, linked or redirected to, never did.
    bool answered = false;
    for (const TestRequest& r : site.Requests())
        if (r.path == "/index.htm" && r.headers.count("authorization")) answered = true;
    EXPECT_TRUE(answered);
    ASSERT_GE(site.CountRequests("/away.htm"), 1);
    ExpectNoCredentials(foreign, "/login.htm");
    ExpectNoCredentials(site, "/away.htm");

    // Started elsewhere, the start site's own login is not answered through a foreign redirect
    // either: libcurl would send the credentials to the bouncer first.
    Crawl(linker.Url("/links.htm"));
    ExpectNoCredentials(bouncer, "/back.htm");
    for (const TestRequest& r : site.Requests()) {
        if (r.query == "b") {
            EXPECT_EQ(r.headers.count("authorization"), 0u);
        }
    }
    ExpectNoSecretInTexts();
}

TEST_F(CredentialTest, CredentialsInTheStartUrlStayWithTheirHost) {
    TestServer other(R"({"routes": {"/landing.htm": {"body": "<p>other</p>"}}})");
    ASSERT_TRUE(other.Start());
    TestServer first(
        "{\"routes\": {\"/index.htm\": {\"body\": \"<a href=next.htm>n</a> <a "
        "href=\\\"" +
        other.Url("/landing.htm") + "\\\">o</a>\"}, \"/next.htm\": {\"redirect\": \"" +
        other.Url("/landing.htm") + "?r\"}}}");
    ASSERT_TRUE(first.Start());
    const std::string start =
        "http://urlUser5:urlSecret5@127.0.0.1:" + std::to_string(first.Port()) + "/index.htm";
    Crawl(start);
    ASSERT_GE(first.CountRequests("/next.htm"), 1);
    // Linked pages and redirects get a referrer without the user name and password.
    ExpectCleanReferrers(first);
    ExpectCleanReferrers(other);
    ExpectNoCredentials(other, "/landing.htm");
    bool referred = false;
    for (const TestRequest& r : first.Requests())
        if (r.path == "/next.htm" && r.headers.count("referer")) {
            referred = true;
            EXPECT_EQ(r.headers.at("referer"), first.Url("/index.htm"));
        }
    EXPECT_TRUE(referred);
}

TEST_F(CredentialTest, AStartUrlsCredentialsFollowItsRedirectsOnItsOwnOriginOnly) {
    TestServer other(R"({"routes": {"/landing.htm": {"body": "<p>other</p>"}}})");
    ASSERT_TRUE(other.Start());
    TestServer first(
        R"({"routes": {"/door.htm": {"redirect": "/inside.htm"},
                       "/inside.htm": {"auth": {"user": "urlUser5", "password": "urlSecret5"},
                                       "redirect": ")" +
        other.Url("/landing.htm") + R"("}}})");
    ASSERT_TRUE(first.Start());
    Crawl("http://urlUser5:urlSecret5@127.0.0.1:" + std::to_string(first.Port()) + "/door.htm");
    // The hop on the start URL's own origin is let in with the URL's credentials...
    bool answered = false;
    for (const TestRequest& r : first.Requests())
        if (r.path == "/inside.htm" && r.headers.count("authorization") &&
            r.headers.at("authorization") == "Basic " + Base64("urlUser5:urlSecret5"))
            answered = true;
    EXPECT_TRUE(answered);
    // ...the hop to another origin gets none.
    ExpectNoCredentials(other, "/landing.htm");
}

TEST_F(CredentialTest, ProxyCredentialsGoToTheProxyOnly) {
    TestServer other(R"({"routes": {"/landing.htm": {"body": "<p>landed</p>"}}})");
    ASSERT_TRUE(other.Start());
    TestServer target(
        R"({"routes": {"/index.htm": {"body": "<a href=\"/next.htm\">n</a>"}, "/next.htm": {"redirect": ")" +
        other.Url("/landing.htm") + "\"}}}");
    ASSERT_TRUE(target.Start());
    TestServer proxy("{\"proxy\": {\"user\": \"" + kProxyUser + "\", \"password\": \"" +
                     kProxyPassword + "\"}}");
    ASSERT_TRUE(proxy.Start());
    Crawl(target.Url("/index.htm"), [&](THttpScan& s) {
        s.SetProxyType(PROXY_USEPROXY);
        s.SetProxyAddress("127.0.0.1");
        s.SetProxyPort(proxy.Port());
    });
    // The proxy was asked for credentials and got them...
    int withCredentials = 0;
    for (const TestRequest& r : proxy.Requests()) {
        auto it = r.headers.find("proxy-authorization");
        if (it != r.headers.end()) {
            ++withCredentials;
            EXPECT_EQ(it->second, "Basic " + Base64(kProxyUser + ":" + kProxyPassword));
        }
        EXPECT_EQ(r.headers.count("authorization"), 0u);
    }
    EXPECT_GT(withCredentials, 0);
    // ...the sites behind it, the redirect's target included, never saw them in any header.
    ASSERT_GE(target.CountRequests("/next.htm"), 1);
    ASSERT_GE(other.CountRequests("/landing.htm"), 1);
    for (const TestServer* server : {&target, &other})
        for (const TestRequest& r : server->Requests())
            for (const auto& [name, value] : r.headers)
                for (const std::string& secret : SecretForms())
                    EXPECT_EQ(value.find(secret), std::string::npos) << name << ": " << value;
    ExpectCleanReferrers(target);
    ExpectCleanReferrers(other);
    ExpectNoSecretInTexts();
}

}  // namespace
