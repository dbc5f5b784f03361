// Downloads through HttpUrl and qv_filesource against a real HTTP server and
// proxy on 127.0.0.1, plus the small classification and settings helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "HttpInitialiser.h"
#include "HttpUrl.h"
#include "http_test_server.h"
#include "qv_connection_settings.h"
#include "qv_errs.h"
#include "qv_filesource.h"
#include "scratch_tree.h"

using namespace quelto_varnhal;
using qvtest::HttpReply;
using qvtest::HttpRequest;
using qvtest::HttpTestServer;

namespace {

// Proxy settings from the environment must not steer the transfers.
void clearProxyEnvironment() {
    // The variables are removed for the whole process and not put back, so later tests in this
    // binary run without them too. Both spellings are listed because environment names are
    // case-sensitive. The no_proxy pair matters as well: a value such as * could send a transfer
    // around the proxy that a test has configured.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
        unsetenv(name);
}

HttpReply replyWith(int status, const std::string& body) {
    HttpReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

// The lambda copies status and body, because the server calls the handler after this function has
// returned and a captured reference to body would dangle.
HttpTestServer::Handler answer(int status, const std::string& body) {
    return [status, body](const HttpRequest&) { return replyWith(status, body); };
}

// A proxy that answers every request itself, naming the URL it was asked for.
HttpTestServer::Handler echoTarget() {
    return [](const HttpRequest& r) { return replyWith(200, "proxied " + r.target); };
}

// SetUp runs before each TEST_F body, so the environment is clean before any HttpUrl or server
// exists. The tests written with plain TEST make no transfers and do without the fixture.
class HttpDownloadTest : public ::testing::Test {
protected:
    void SetUp() override { clearProxyEnvironment(); }
};

}  // namespace

TEST_F(HttpDownloadTest, DownloadsTheBodyOfAnOkAnswer) {
    // The CRLF, the bare newline and the bytes 0x01 and 0xff would reveal line-ending or character
    // conversion in getText(). The space after \xff is needed: a hex escape takes as many hex
    // digits as follow, and the b of "binary" is one.
    const std::string body = "line one\r\nline two\n\x01\xff binary tail";
    HttpTestServer server(answer(200, body));
    qv_errs errs;
    // Null settings are accepted, and the download then goes straight to the server.
    HttpUrl http(&errs, nullptr);
    ASSERT_TRUE(http.downloadFile((server.baseUrl() + "/some/file.txt").c_str()));
    EXPECT_EQ(http.getText(), body);
    EXPECT_EQ(errs.getNumberOfErrors(), 0);
    // ASSERT rather than EXPECT, since the lines below index requests()[0] and an empty list would
    // make that undefined.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/some/file.txt");
    EXPECT_EQ(server.requests()[0].header("User-Agent"), "kelvrida (curllib) V1.0");
}

TEST_F(HttpDownloadTest, AnHttpErrorStatusFailsWith2305AndHidesTheSessionId) {
    HttpTestServer server(answer(404, "no such page"));
    qv_errs errs;
    // The characters & and # change form when the ID is escaped for the URL, but "secret" does
    // not, so one search finds the ID in both its raw and its escaped form.
    qv_connection_settings settings("secret&session#42", "", "", "");
    HttpUrl http(&errs, &settings);
    EXPECT_FALSE(http.getVornixDat((server.baseUrl() + "/cgi").c_str()));
    EXPECT_EQ(errs.getLastError(), 2305);
    EXPECT_FALSE(errs.isValid());
    const std::string text = errs.getLastErrorString();
    EXPECT_NE(text.find("404"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    // One request means that a 404 is reported at once and not retried.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpDownloadTest, AServerThatNeverAnswersFailsAfterTheConnectTimeout) {
    qvtest::SilentListener silent;
    qv_errs errs;
    qv_connection_settings settings;
    // The default timeout is 60, so a setting that was ignored would push the elapsed time past
    // the limit of 10 checked below. The gap between 1 and 10 leaves room for a slow machine.
    settings.setConnectionTimeout(1);
    HttpUrl http(&errs, &settings);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(http.downloadFile((silent.baseUrl() + "/vornix.dat").c_str()));
    // duration_cast drops the fraction, so 9.9 seconds counts as 9 and still passes. The steady
    // clock is unaffected by changes to the system time.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 10);
    EXPECT_EQ(errs.getLastError(), 2305);
}

// The script URL that arrives for each builder, with and without a session ID.
TEST_F(HttpDownloadTest, ScriptUrlsArriveWithTheExactPathAndQuery) {
    struct Case {
        const char* suffix;  // appended to the server's base URL
        const char* session;
        // A common signature lets getModFile, which takes an extra flag, share the table with the
        // other getters.
        std::function<bool(HttpUrl&, const char*)> call;
        const char* target;
    };
    // A slash is added before get_params.pl when the base lacks one and is not doubled when it is
    // there. In the session row & becomes %26, = %3D, # %23, the space %20 and / %2F, while ~ . _
    // - stay as they are; unescaped, that ID would add a second Show parameter. The last row shows
    // getUnimodXML using its URL unchanged, without the script name or the session ID.
    const Case cases[] = {
        {"/cgi", "", [](HttpUrl& h, const char* b) { return h.getVornixDat(b); },
         "/cgi/get_params.pl?Show=QV_VORNIX_DAT"},
        {"/cgi/", "", [](HttpUrl& h, const char* b) { return h.getEnzymes(b); }, "/cgi/get_params.pl?Show=QV_ENZYMES"},
        {"", "", [](HttpUrl& h, const char* b) { return h.getFragmentationRules(b); },
         "/get_params.pl?Show=QV_FRAGMENTATION_RULES"},
        {"/x", "", [](HttpUrl& h, const char* b) { return h.getMasses(b); }, "/x/get_params.pl?Show=QV_MASSES"},
        {"/x", "", [](HttpUrl& h, const char* b) { return h.getModFile(b, false); },
         "/x/get_params.pl?Show=QV_MOD_FILE"},
        {"/x", "", [](HttpUrl& h, const char* b) { return h.getModFile(b, true); },
         "/x/get_params.pl?Show=QV_SUBSTITUTIONS"},
        {"/x", "", [](HttpUrl& h, const char* b) { return h.getTaxonomyFile(b); }, "/x/get_params.pl?Show=QV_TAXONOMY"},
        {"/cgi", "ab&Show=QV_MASSES#frag ~x.y_z-9/", [](HttpUrl& h, const char* b) { return h.getVornixDat(b); },
         "/cgi/get_params.pl?Show=QV_VORNIX_DAT&sessionID=ab%26Show%3DQV_MASSES%23frag%20~x.y_z-9%2F"},
        {"/unimod.xml?v=1", "ignored", [](HttpUrl& h, const char* b) { return h.getUnimodXML(b); }, "/unimod.xml?v=1"},
    };
    for (const Case& c : cases) {
        // A fresh server for each row keeps requests() down to that row's single request.
        HttpTestServer server(answer(200, "ok"));
        qv_errs errs;
        qv_connection_settings settings(c.session, "", "", "");
        HttpUrl http(&errs, &settings);
        const std::string base = server.baseUrl() + c.suffix;
        EXPECT_TRUE(c.call(http, base.c_str())) << c.target;
        ASSERT_EQ(server.requests().size(), 1u) << c.target;
        EXPECT_EQ(server.requests()[0].target, c.target);
        EXPECT_EQ(http.getText(), "ok");
    }
}

// Short bases are refused before any transfer; eight characters are enough.
// The proxy on 127.0.0.1 receives the request, so no host is looked up.
TEST_F(HttpDownloadTest, BaseUrlLengthLimit) {
    HttpTestServer proxy(echoTarget());
    qv_connection_settings settings;
    settings.setProxyServer("127.0.0.1:" + std::to_string(proxy.port()));
    {
        qv_errs errs;
        HttpUrl http(&errs, &settings);
        EXPECT_TRUE(http.getVornixDat("http://q"));
        EXPECT_EQ(http.getText(), "proxied http://q/get_params.pl?Show=QV_VORNIX_DAT");
    }
    // These bases have 7, 0 and 6 characters. Each gets its own errs, so the 2306 found belongs to
    // that base.
    for (const char* base : {"http://", "", "http:/"}) {
        qv_errs errs;
        HttpUrl http(&errs, &settings);
        EXPECT_FALSE(http.getMasses(base));
        EXPECT_EQ(errs.getLastError(), 2306);
        // The limit applies here too, although this call takes a complete URL and not a base.
        EXPECT_FALSE(http.getUnimodXML(base));
    }
    // The one request is from the accepted base; the six refused calls sent nothing.
    EXPECT_EQ(proxy.requests().size(), 1u);
}

TEST_F(HttpDownloadTest, ProxyCredentialsAreSentAndChecked) {
    // The @ and the second colon in the password would expose code that splits the credentials at
    // the wrong separator or pastes them into a proxy URL.
    HttpTestServer proxy(HttpTestServer::requireProxyCredentials("puser:p@ss:w", echoTarget()));
    const std::string proxyName = "127.0.0.1:" + std::to_string(proxy.port());
    struct Case {
        const char* user;
        const char* password;
        bool ok;
    };
    const Case cases[] = {
        {"puser", "p@ss:w", true},
        {"puser", "wrong", false},
        {"", "p@ss:w", false},  // a password without a user sends no credentials
    };
    for (const Case& c : cases) {
        qv_errs errs;
        qv_connection_settings settings("", proxyName, c.user, c.password);
        HttpUrl http(&errs, &settings);
        // The .invalid domain is reserved and does not resolve, so a success must have come
        // through the proxy.
        EXPECT_EQ(http.downloadFile("http://files.invalid/vornix.dat"), c.ok) << c.password;
        if (c.ok) {
            EXPECT_EQ(http.getText(), "proxied http://files.invalid/vornix.dat");
        } else {
            EXPECT_EQ(errs.getLastError(), 2305);
            // The proxy password must stay out of the error text. Both failing rows have a
            // non-empty password, which the check needs: searching for an empty string would match
            // at position 0.
            EXPECT_EQ(errs.getLastErrorString().find(c.password), std::string::npos);
        }
    }
    // One request per row, so a refused login is not tried again.
    EXPECT_EQ(proxy.requests().size(), 3u);
}

TEST_F(HttpDownloadTest, ProxyUserWithoutPasswordRefusesEveryDownload) {
    HttpTestServer server(answer(200, "body"));
    qv_errs errs;
    qv_connection_settings settings("", "", "puser", "");
    HttpUrl http(&errs, &settings);
    // The error is recorded while HttpUrl is being constructed, before any download is asked for,
    // and even though no proxy server is set.
    EXPECT_EQ(errs.getLastError(), 2305);
    EXPECT_EQ(errs.getLastErrorString(),
              "Http-transmission failed with error: proxy user password should not be empty");
    EXPECT_FALSE(http.downloadFile((server.baseUrl() + "/a").c_str()));
    // This object has no settings of its own; what it shares with the first is errs, whose
    // recorded error is enough to refuse the download. The count stays at 1 because refusals add
    // no further errors.
    HttpUrl second(&errs, nullptr);
    EXPECT_FALSE(second.downloadFile((server.baseUrl() + "/b").c_str()));
    EXPECT_EQ(errs.getNumberOfErrors(), 1);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpDownloadTest, FileSourceFetchesByTypeAndStopsAtNul) {
    struct Case {
        qv_filesource::FCONFIG_FILE_TYPES type;
        bool substitutions;
        const char* suffix;
        const char* target;
    };
    const Case cases[] = {
        {qv_filesource::FCONFIG_URL, false, "/any/file", "/any/file"},
        {qv_filesource::FCONFIG_VORNIX_DAT, false, "/cgi", "/cgi/get_params.pl?Show=QV_VORNIX_DAT"},
        {qv_filesource::FCONFIG_ENZYMES, false, "/cgi", "/cgi/get_params.pl?Show=QV_ENZYMES"},
        {qv_filesource::FCONFIG_FRAGMENTATION_RULES, false, "/cgi", "/cgi/get_params.pl?Show=QV_FRAGMENTATION_RULES"},
        {qv_filesource::FCONFIG_MASSES, false, "/cgi", "/cgi/get_params.pl?Show=QV_MASSES"},
        {qv_filesource::FCONFIG_MOD_FILE, false, "/cgi", "/cgi/get_params.pl?Show=QV_MOD_FILE"},
        {qv_filesource::FCONFIG_MOD_FILE, true, "/cgi", "/cgi/get_params.pl?Show=QV_SUBSTITUTIONS"},
        {qv_filesource::FCONFIG_UNIMOD_XML, false, "/unimod.xml", "/unimod.xml"},
        {qv_filesource::FCONFIG_TAXONOMY, false, "/cgi", "/cgi/get_params.pl?Show=QV_TAXONOMY"},
    };
    for (const Case& c : cases) {
        // The explicit length keeps the text after the NUL: 6 + 7 + 1 + 6 = 20 bytes. Built from
        // the bare literal, the string would end after 13 and the server would not send "hidden".
        HttpTestServer server(answer(200, std::string("first\nsecond\n\0hidden", 20)));
        qv_errs errs;
        qv_filesource source(&errs, qv_connection_settings());
        const std::string name = server.baseUrl() + c.suffix;
        std::istream* in = source.openConfigurationFile(name.c_str(), c.type, c.substitutions);
        ASSERT_NE(in, nullptr) << c.target;
        // The stream buffer iterators keep whitespace and newlines. The extra parentheses around
        // the first argument stop the line from being parsed as a function declaration.
        std::string all((std::istreambuf_iterator<char>(*in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(all, "first\nsecond\n");
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0].target, c.target);
    }
}

TEST_F(HttpDownloadTest, FileSourceGivesNullWhenTheDownloadFails) {
    HttpTestServer server(answer(500, "broken"));
    qv_errs errs;
    qv_filesource source(&errs, qv_connection_settings());
    EXPECT_EQ(
        source.openConfigurationFile((server.baseUrl() + "/cgi").c_str(), qv_filesource::FCONFIG_VORNIX_DAT, false),
        nullptr);
    EXPECT_EQ(errs.getLastError(), 2305);
    EXPECT_EQ(source.openConfigurationFile((server.baseUrl() + "/cgi").c_str(),
                                           static_cast<qv_filesource::FCONFIG_FILE_TYPES>(8), false),
              nullptr);
}

TEST(HttpInitialiserTest, TheLibraryIsStartedOnceForOverlappingUsers) {
    // The count is process-wide, so this holds only while no other HttpInitialiser is alive, for
    // example in a static object.
    EXPECT_EQ(HttpInitialiser::getInitCount(), 0);
    {
        HttpInitialiser first;
        EXPECT_NE(first.getHandle(), nullptr);
        // The second user lives entirely within the thread while first is still alive, which gives
        // a count of 2.
        std::thread other([] {
            HttpInitialiser second;
            EXPECT_EQ(HttpInitialiser::getInitCount(), 2);
        });
        // Joining first guarantees that second has been destroyed before the count is read again.
        other.join();
        EXPECT_EQ(HttpInitialiser::getInitCount(), 1);
    }
    EXPECT_EQ(HttpInitialiser::getInitCount(), 0);
    // After the count has dropped to 0, a new user starts again from 1.
    HttpInitialiser again;
    EXPECT_EQ(HttpInitialiser::getInitCount(), 1);
}

TEST(FileSourceTest, CheckFileTypeClassifiesNames) {
    struct Case {
        const char* name;
        int type;
    };
    // Names under four characters give 0, even "xml". Otherwise an http: prefix separates 3 and 4
    // from 1 and 2, and an xml ending selects the even value. Case is ignored, the colon is
    // required ("http" is a plain file) and a dot before xml is not ("http:xml" gives 4).
    const Case cases[] = {
        {nullptr, 0},
        {"", 0},
        {"xml", 0},
        {"a.d", 0},
        {"../config/vornix.dat", 1},
        {"http", 1},
        {"DATA.XML", 2},
        {"file.xMl", 2},
        {"http://host/cgi", 3},
        {"HTTP:rest", 3},
        {"HTTP://host/u.XML", 4},
        {"http:xml", 4},
    };
    for (const Case& c : cases) EXPECT_EQ(qv_filesource::checkFileType(c.name), c.type) << (c.name ? c.name : "(null)");
}

TEST(FileSourceTest, LocalFilesOpenAndFailuresRecord256) {
    qvtest::ScratchTree tree;
    tree.write("config/a.txt", "alpha\n");
    tree.write("config/b.txt", "beta\n");
    qv_errs errs;
    qv_filesource source(&errs, qv_connection_settings());
    // The name decides between disk and network: FCONFIG_URL with a local path opens the file.
    std::istream* a = source.openConfigurationFile("../config/a.txt", qv_filesource::FCONFIG_URL, false);
    ASSERT_NE(a, nullptr);
    std::string line;
    std::getline(*a, line);
    EXPECT_EQ(line, "alpha");
    // The same source serves the second file; a is finished with by now and is not read again.
    std::istream* b = source.openConfigurationFile("../config/b.txt", qv_filesource::FCONFIG_URL, false);
    ASSERT_NE(b, nullptr);
    std::getline(*b, line);
    EXPECT_EQ(line, "beta");

    EXPECT_EQ(source.openConfigurationFile("../config/missing.dat", qv_filesource::FCONFIG_VORNIX_DAT, false), nullptr);
    EXPECT_EQ(errs.getLastError(), 256);
    EXPECT_EQ(errs.getLastErrorString(),
              "Failed to open file ../config/missing.dat for r. OS returned the following error: "
              "No such file or directory");

    // Mode "w" creates a missing file but not a missing directory, so this fails because
    // config/none does not exist.
    EXPECT_EQ(qv_filesource::openFile("../config/none/x", "w", &errs), nullptr);
    EXPECT_EQ(errs.getLastError(), 256);
    // Errors already recorded in errs do not block opening a local file. The caller owns the
    // returned FILE and must close it.
    FILE* f = qv_filesource::openFile("../config/a.txt", "r", &errs);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_EQ(qv_filesource::prepareFileName(nullptr), "");
}

TEST(ConnectionSettingsTest, ProxyTextsAndTypes) {
    struct Case {
        const char* user;
        const char* password;
        const char* joined;
    };
    // Without a password there is no trailing colon, and without a user the result is empty
    // whatever the password. Colons are not escaped, so "a:b" with "c:d" cannot be split back
    // reliably.
    const Case cases[] = {{"u", "p", "u:p"}, {"u", "", "u"}, {"", "p", ""}, {"", "", ""}, {"a:b", "c:d", "a:b:c:d"}};
    for (const Case& c : cases) {
        qv_connection_settings s("", "", c.user, c.password);
        EXPECT_EQ(s.getProxyUserAndPassword(), c.joined);
    }

    qv_connection_settings defaults;
    EXPECT_EQ(defaults.getConnectionTimeout(), 60);
    EXPECT_EQ(defaults.getHttpProtocol(), 1);
    EXPECT_EQ(defaults.getProxyServerType(), 0);

    // The constructor leaves the server type at 0 even when given a proxy name. setProxyServer
    // with a non-empty name changes it to 2, and an empty name leaves the type as it was.
    qv_connection_settings named("sid", "proxy:3128", "u", "p");
    EXPECT_EQ(named.getProxyServerType(), 0);
    named.setProxyServer("");
    EXPECT_EQ(named.getProxyServerType(), 0);
    named.setProxyServer("proxy:8080");
    EXPECT_EQ(named.getProxyServerType(), 2);
    named.setProxyServer("");
    EXPECT_EQ(named.getProxyServerType(), 2);
    named.setConnectionTimeout(5);

    // Constructing first and assigning afterwards exercises the assignment operator, not the copy
    // constructor. Type 2 and timeout 5 differ from the defaults 0 and 60, so a field left out of
    // the assignment would show.
    qv_connection_settings copy;
    copy = named;
    EXPECT_EQ(copy.getSessionID(), "sid");
    EXPECT_EQ(copy.getProxyServer(), "");
    EXPECT_EQ(copy.getProxyUsername(), "u");
    EXPECT_EQ(copy.getProxyPassword(), "p");
    EXPECT_EQ(copy.getProxyServerType(), 2);
    EXPECT_EQ(copy.getConnectionTimeout(), 5);
}
