// Security options: defaults, the options file, setters that rewrite it, range
// checks and failed loads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "error_list.h"
#include "qv_errs.h"
#include "qv_security_options.h"
#include "scratch_tree.h"
#include "security_test_support.h"

using quelto_varnhal::qv_errs;
using quelto_varnhal::qv_security_options;

namespace {

// Exercises qv_security_options against a real options file in a scratch tree. Building an options
// object loads the file, so the tests write kFile first, construct the object, then look at its
// getters and its error state. In the other direction they call setters, most of which save at
// once, and check the text on disk or build a second object that reads it back. Load errors stay
// in the object and block later saves until they are cleared, so the order of file writes,
// construction and setter calls matters throughout.
const char kFile[] = "config/security_options.xml";

class SecurityOptions : public qvtest::ScratchTreeTest {
protected:
    void SetUp() override {
        // The base set-up has to run first because the next step uses tree(). The schema is then
        // in place before a test body builds an options object, whose constructor already loads.
        qvtest::ScratchTreeTest::SetUp();
        qvtest::installSecuritySchema(tree());
    }
    // Replaces the whole options file with one options element around the given body. Objects that
    // already exist don't notice; a test must build a new one or call loadFromFile to see the
    // change.
    void writeOptions(const std::string& body) {
        tree().write(kFile, qvtest::securityDocument("security_options", "<qvs:options>" + body + "</qvs:options>"));
    }
    // Shared by the tests for a missing file, a rejected file and a file without the options
    // element, since all three must leave the same values. A changed default has to be changed
    // here too.
    static void expectDefaults(qv_security_options& o) {
        EXPECT_FALSE(o.isSecurityEnabled());
        EXPECT_EQ(o.getSessionTimeout(), 21600);
        EXPECT_EQ(o.getDefaultPasswordExpiryTime(), 365);
        EXPECT_EQ(o.getMinimumPasswordLength(), 5u);
        EXPECT_FALSE(o.getUseSessionCookies());
        EXPECT_FALSE(o.getVerifySessionIPAddress());
        EXPECT_EQ(o.getLoggingLevel(), qv_errs::MSG_INFO);
        EXPECT_EQ(o.getLogFileName(), "../logs/security.log");
        // rfind with start position 0 can match only at the front, so a result of 0 means the URL
        // begins with this text. Only the start and the port and path are checked, leaving the
        // host name open.
        EXPECT_EQ(o.getPalmetaAppServerURL().rfind("http://", 0), 0u);
        EXPECT_NE(o.getPalmetaAppServerURL().find(":8080/dunel"), std::string::npos);
        EXPECT_EQ(o.getPalmetaDatabaseName(), "palmeta");
        EXPECT_EQ(o.getPalmetaOracleServerName(), "palmeta");
        EXPECT_EQ(o.getPalmetaServiceAccount(), "");
        EXPECT_EQ(o.getPalmetaServicePassword(), "");
    }
};

}  // namespace

TEST_F(SecurityOptions, NoFileGivesTheDefaults) {
    qv_security_options o;
    expectDefaults(o);
    EXPECT_TRUE(o.isValid());
    // A missing file counts as a successful load, not an error, and loading doesn't create the
    // file.
    EXPECT_TRUE(o.loadFromFile());
    EXPECT_FALSE(tree().exists(kFile));
    EXPECT_EQ(qv_security_options::filename_, "../config/security_options.xml");
}

TEST_F(SecurityOptions, InvalidFilesKeepTheDefaults) {
    // One case each for a bad flag, a bad number, an unknown element and broken markup. The last
    // one carries a readable "true", yet the flag must stay false: a file that fails gives none of
    // its values.
    const std::string cases[] = {
        "<qvs:securityEnabled> maybe</qvs:securityEnabled>",
        "<qvs:sessionTimeout> 12x</qvs:sessionTimeout>",
        "<qvs:other> 1</qvs:other>",
        "<qvs:securityEnabled> true</qvs:securityEnabled",
    };
    for (const std::string& body : cases) {
        SCOPED_TRACE(body);
        writeOptions(body);
        qv_security_options o;
        expectDefaults(o);
        EXPECT_FALSE(o.isValid());
        // The load leaves more than one error: 2049 is somewhere in the list, while 4108 is the
        // last one added. Loading again fails in the same way because the file hasn't changed.
        EXPECT_TRUE(qvtest::holdsErrorCode(o, 2049));
        EXPECT_EQ(o.getLastError(), 4108);
        EXPECT_FALSE(o.loadFromFile());
    }
}

TEST_F(SecurityOptions, EverySetterRewritesTheFileAndRoundTrips) {
    {
        qv_security_options o;
        // This setter alone doesn't save, so the name reaches the file with the setters that
        // follow. The run of spaces checks that white space inside a value is kept.
        o.setLogFileName("../logs/ sec  urity.log");
        o.setSecurityEnabled(true);
        o.setSessionTimeout(600);
        o.setDefaultPasswordExpiryTime(0);
        // Too large for a signed 32-bit number, so the file shows 3000000000 - 4294967296 =
        // -1294967296. Loading must turn that back into 3000000000, which the second object checks
        // below.
        o.setMinimumPasswordLength(3000000000u);
        o.setUseSessionCookies(true);
        o.setVerifySessionIPAddress(true);
        o.setLoggingLevel(qv_errs::MSG_DEBUG);
        o.setPalmetaAppServerURL("http://palmeta.example:8080/dunel?a=1&b=2");
        // Saved values have a space after the opening tag, as in "> 600<", so a value with its own
        // leading space tests that the loader doesn't lose it.
        o.setPalmetaDatabaseName(" db  name ");
        o.setPalmetaOracleServerName("orácle");
        EXPECT_TRUE(o.isValid()) << o.getLastErrorString();
        EXPECT_TRUE(o.saveToFile());
    }
    const std::string text = tree().read(kFile);
    for (const char* part :
         {"<qvs:securityEnabled> true</qvs:securityEnabled>", "<qvs:sessionTimeout> 600</qvs:sessionTimeout>",
          "<qvs:minimumPasswordLength> -1294967296</qvs:minimumPasswordLength>", "<qvs:logLevel> 6</qvs:logLevel>"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
    }
    // The file holds the elements in its own order.
    EXPECT_LT(text.find("qvs:verifySessionIPAddress"), text.find("qvs:palmetaAppServerURL"));
    // find returns npos, the largest value, for a name that isn't there, so a missing left-hand
    // name fails these order checks.
    EXPECT_LT(text.find("qvs:palmetaOracleServerName"), text.find("qvs:logLevel"));
    EXPECT_LT(text.find("qvs:logLevel"), text.find("qvs:logFileName"));

    // A new object takes its values from the file, so the checks below can't pass on values left
    // in memory by the first one.
    qv_security_options o;
    ASSERT_TRUE(o.isValid()) << o.getLastErrorString();
    EXPECT_TRUE(o.isSecurityEnabled());
    EXPECT_EQ(o.getSessionTimeout(), 600);
    EXPECT_EQ(o.getDefaultPasswordExpiryTime(), 0);
    EXPECT_EQ(o.getMinimumPasswordLength(), 3000000000u);
    EXPECT_TRUE(o.getUseSessionCookies());
    EXPECT_TRUE(o.getVerifySessionIPAddress());
    EXPECT_EQ(o.getLoggingLevel(), qv_errs::MSG_DEBUG);
    EXPECT_EQ(o.getLogFileName(), "../logs/ sec  urity.log");
    EXPECT_EQ(o.getPalmetaAppServerURL(), "http://palmeta.example:8080/dunel?a=1&b=2");
    EXPECT_EQ(o.getPalmetaDatabaseName(), " db  name ");
    EXPECT_EQ(o.getPalmetaOracleServerName(), "orácle");
}

// The Palmeta service account is optional: while empty it is left out of the
// file (so the file of an installation without one stays as it was), and once
// set it travels through a save and a load unchanged.
TEST_F(SecurityOptions, PalmetaServiceAccountIsWrittenOnlyWhenSet) {
    {
        qv_security_options o;
        ASSERT_TRUE(o.saveToFile());
    }
    // The searched text is the common start of both element names, so one search covers the
    // account and the password.
    EXPECT_EQ(tree().read(kFile).find("palmetaService"), std::string::npos) << tree().read(kFile);
    {
        qv_security_options o;
        o.setPalmetaServiceAccount("svc account");
        // The ampersand and less-than sign are special in XML and the outer spaces are easily
        // trimmed, so this value tests both escaping and white space.
        o.setPalmetaServicePassword(" p&w<d ");
        EXPECT_TRUE(o.isValid()) << o.getLastErrorString();
    }
    const std::string text = tree().read(kFile);
    EXPECT_LT(text.find("qvs:palmetaOracleServerName"), text.find("qvs:palmetaServiceAccount"));
    EXPECT_LT(text.find("qvs:palmetaServiceAccount"), text.find("qvs:palmetaServicePassword"));
    qv_security_options reread;
    ASSERT_TRUE(reread.isValid()) << reread.getLastErrorString();
    EXPECT_EQ(reread.getPalmetaServiceAccount(), "svc account");
    EXPECT_EQ(reread.getPalmetaServicePassword(), " p&w<d ");

    // The account may stand without the password: the file still loads and the password keeps its
    // empty default.
    writeOptions("<qvs:palmetaServiceAccount> only</qvs:palmetaServiceAccount>");
    qv_security_options partial;
    ASSERT_TRUE(partial.isValid()) << partial.getLastErrorString();
    EXPECT_EQ(partial.getPalmetaServiceAccount(), "only");
    EXPECT_EQ(partial.getPalmetaServicePassword(), "");
}

TEST_F(SecurityOptions, HandWrittenFlagsAndLevels) {
    // Each row gives the file text and the values expected after loading. Flags accept 1, YES with
    // spaces around it, and no; an empty flag reads as false.
    struct Case {
        const char* body;
        bool enabled;
        int level;
    } cases[] = {
        {"<qvs:securityEnabled>1</qvs:securityEnabled><qvs:logLevel>0</qvs:logLevel>", true, 1},
        {"<qvs:securityEnabled> YES </qvs:securityEnabled><qvs:logLevel> 9</qvs:logLevel>", true, 6},
        {"<qvs:securityEnabled>no</qvs:securityEnabled><qvs:logLevel>-4</qvs:logLevel>", false, 1},
        {"<qvs:securityEnabled></qvs:securityEnabled><qvs:logLevel>5</qvs:logLevel>", false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A time-out of 5 is below the 60 that setSessionTimeout demands. The range check belongs
        // to the setter, not to loading.
        writeOptions(c.body + std::string("<qvs:sessionTimeout>5</qvs:sessionTimeout>"));
        qv_security_options o;
        EXPECT_EQ(o.isSecurityEnabled(), c.enabled);
        // A level outside 1 to 6 is clamped; a short time-out is kept as read.
        EXPECT_EQ(static_cast<int>(o.getLoggingLevel()), c.level);
        EXPECT_EQ(o.getSessionTimeout(), 5);
    }
    // "1" is written back as "true" by the next save.
    writeOptions("<qvs:securityEnabled>1</qvs:securityEnabled>");
    qv_security_options o;
    // The flag is already false here, but the setter saves all the same, and that save rewrites
    // the other elements too.
    o.setUseSessionCookies(false);
    EXPECT_NE(tree().read(kFile).find("<qvs:securityEnabled> true</qvs:securityEnabled>"), std::string::npos);
}

TEST_F(SecurityOptions, MissingElementsKeepTheirValues) {
    writeOptions("<qvs:minimumPasswordLength> 8</qvs:minimumPasswordLength>");
    qv_security_options o;
    EXPECT_EQ(o.getMinimumPasswordLength(), 8u);
    EXPECT_EQ(o.getSessionTimeout(), 21600);
    EXPECT_EQ(o.getLogFileName(), "../logs/security.log");
    EXPECT_TRUE(o.isValid());
    EXPECT_TRUE(o.loadFromFile());

    // Without the options element at all, the load fails with 2055.
    tree().write(kFile, qvtest::securityDocument("security_options", ""));
    qv_security_options bare;
    EXPECT_EQ(bare.getLastError(), 2055);
    EXPECT_FALSE(bare.loadFromFile());
    expectDefaults(bare);
}

TEST_F(SecurityOptions, RangeChecksIgnoreValuesWithoutSaving) {
    qv_security_options o;
    struct Case {
        long timeout;
        bool stored;
    } timeouts[] = {{59, false}, {31449601, false}, {-1, false}, {60, true}, {31449600, true}};
    for (const Case& c : timeouts) {
        SCOPED_TRACE(c.timeout);
        ::unlink(tree().path(kFile).c_str());
        // The file is deleted before each call, so its presence afterwards shows whether this call
        // saved. For 59 the value stays 21600 and no file appears; for 60 the value changes and
        // the file is back.
        const long before = o.getSessionTimeout();
        o.setSessionTimeout(c.timeout);
        EXPECT_EQ(o.getSessionTimeout(), c.stored ? c.timeout : before);
        EXPECT_EQ(tree().exists(kFile), c.stored);
    }
    for (int level : {0, 7, -1}) {
        ::unlink(tree().path(kFile).c_str());
        o.setLoggingLevel(static_cast<qv_errs::msg_sev>(level));
        // No level has been accepted yet, so the default must still be there after each refusal.
        // Unlike a level read from a file, one passed to the setter is ignored, not clamped.
        EXPECT_EQ(o.getLoggingLevel(), qv_errs::MSG_INFO);
        EXPECT_FALSE(tree().exists(kFile));
    }
    o.setLoggingLevel(static_cast<qv_errs::msg_sev>(5));
    EXPECT_EQ(static_cast<int>(o.getLoggingLevel()), 5);
    // Refused values leave no error behind, so a caller can learn of a refusal only by reading the
    // value back.
    EXPECT_EQ(o.getErrorHandler()->getNumberOfErrors(), 0);
}

TEST_F(SecurityOptions, LogFileNameTravelsWithTheNextSave) {
    qv_security_options o;
    o.setLogFileName("../logs/first.log");
    EXPECT_FALSE(tree().exists(kFile));
    // A save writes the whole object, so setting the password length also carries the waiting log
    // file name to disk.
    o.setMinimumPasswordLength(7);
    const std::string text = tree().read(kFile);
    EXPECT_NE(text.find("<qvs:logFileName> ../logs/first.log</qvs:logFileName>"), std::string::npos);
    EXPECT_NE(text.find("<qvs:minimumPasswordLength> 7</qvs:minimumPasswordLength>"), std::string::npos);
    o.setLogFileName("../logs/second.log");
    // The second name lives only in memory: the file is still exactly the text of the last save.
    EXPECT_EQ(tree().read(kFile), text);
}

TEST_F(SecurityOptions, AfterAFailedLoadSavesFailUntilCleared) {
    writeOptions("<qvs:bogus/>");
    const std::string bad = tree().read(kFile);
    qv_security_options o;
    EXPECT_FALSE(o.isValid());
    // The value changes in memory even though the save is refused with 4121, and the rejected file
    // is left untouched.
    o.setSecurityEnabled(true);
    EXPECT_TRUE(o.isSecurityEnabled());
    EXPECT_EQ(o.getLastError(), 4121);
    EXPECT_EQ(tree().read(kFile), bad);
    o.clearAllErrors();
    // With the errors cleared, this setter's save succeeds and also writes the flag that was set
    // while saving was blocked, so the new object finds both values.
    o.setPalmetaDatabaseName("other");
    EXPECT_TRUE(o.isValid());
    qv_security_options reread;
    EXPECT_TRUE(reread.isSecurityEnabled());
    EXPECT_EQ(reread.getPalmetaDatabaseName(), "other");
}

TEST_F(SecurityOptions, CopiesCarryValuesAndErrors) {
    writeOptions("<qvs:bogus/>");
    qv_security_options o;
    qv_security_options copy(o);
    EXPECT_FALSE(copy.isValid());
    EXPECT_EQ(copy.getLastError(), 4108);
    tree().write(kFile, "");
    ::unlink(tree().path(kFile).c_str());
    // The file is gone by now, so this object starts without errors, and the 4108 found after the
    // assignment can only have come from the source object.
    qv_security_options fresh;
    fresh = o;
    EXPECT_EQ(fresh.getLastError(), 4108);
}

TEST_F(SecurityOptions, SaveKeepsTheFilesMode) {
    qv_security_options o;
    o.setSecurityEnabled(true);
    // The first save created the file, so there is a mode to change. The second save must then
    // keep 0600 instead of giving the file a default mode.
    ASSERT_EQ(chmod(tree().path(kFile).c_str(), 0600), 0);
    o.setSecurityEnabled(false);
    struct stat st;
    ASSERT_EQ(stat(tree().path(kFile).c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits. The search for "false" then
    // proves that the second save really rewrote the file.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_NE(tree().read(kFile).find("<qvs:securityEnabled> false"), std::string::npos);
}
