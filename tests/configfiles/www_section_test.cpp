// The WWW section: line parsing, faulty lines kept as read, write-back form,
// lookups, and the line store kept in step with the entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv_datfile.h"
#include "qv_wwwoptions.h"
#include "error_list.h"
#include "section_io.h"

using namespace quelto_varnhal;
using qvtest::errorCodes;
using qvtest::readSection;
using qvtest::writeSection;

namespace {

// One input line with the values expected from it. The name is the key without its "_SEQ" or
// "_REP" ending, which goes into the type instead.
struct WWWLineCase {
    const char* line;
    const char* name;
    WWW_TYPE type;
    int rule;
    const char* host;
    int port;
    const char* path;
    const char* writtenBack;  // the line as save_www writes it
};

// Writing back keeps the separator after the key as it was read, a blank, two blanks or a tab, but
// puts a tab between the quoted values and drops whatever follows the last one, such as trailing
// blanks or "# old host". The name ends at the last "_" of the key, so My_DB_REP gives My_DB.
const WWWLineCase kWWWLines[] = {
    {"DB1_SEQ \"1\" \"www.example.org\" \"80\" \"/cgi/seq.pl?db=\"", "DB1", WWW_SEQ, 1, "www.example.org", 80,
     "/cgi/seq.pl?db=", "DB1_SEQ \"1\"\t\"www.example.org\"\t\"80\"\t\"/cgi/seq.pl?db=\""},
    {"My_DB_REP\t\"2\"\t\"host\"\t\"8080\"\t\"/rep\"", "My_DB", WWW_REP, 2, "host", 8080, "/rep",
     "My_DB_REP\t\"2\"\t\"host\"\t\"8080\"\t\"/rep\""},
    // A "_" after the first blank belongs to the values, not to the name.
    {"DB1_REP  \"-1\"  \"my_host\"  \"443\"  \"a_b\"   ", "DB1", WWW_REP, -1, "my_host", 443, "a_b",
     "DB1_REP  \"-1\"\t\"my_host\"\t\"443\"\t\"a_b\""},
    {"DB2_SEQ \"3\" \"\" \"81\" \"\"", "DB2", WWW_SEQ, 3, "", 81, "", "DB2_SEQ \"3\"\t\"\"\t\"81\"\t\"\""},
    // Only three letters of the type word count. A line whose key is written
    // otherwise than the entry's key is kept as read, not given a second line.
    {"DB3_SEQUENCE \"4\" \"h\" \"80\" \"/p\"", "DB3", WWW_SEQ, 4, "h", 80, "/p",
     "DB3_SEQUENCE \"4\" \"h\" \"80\" \"/p\""},
    {"DB:1_REP \"4\" \"h\" \"80\" \"/p\"", "DB:1", WWW_REP, 4, "h", 80, "/p", "DB:1_REP \"4\" \"h\" \"80\" \"/p\""},
    {"db4_SEQ \"5\" \"h\" \"80\" \"/p\" # old host", "db4", WWW_SEQ, 5, "h", 80, "/p",
     "db4_SEQ \"5\"\t\"h\"\t\"80\"\t\"/p\""},
};

// Faulty lines: error 1566, no entry, written back as read.
const char* const kFaultyWWWLines[] = {
    "DB1SEQ \"1\" \"h\" \"80\" \"/p\"",
    "DB1_seq \"1\" \"h\" \"80\" \"/p\"",
    "DB1_XYZ \"1\" \"h\" \"80\" \"/p\"",
    "DB1_SEQ",
    "DB1_SEQ \"x\" \"h\" \"80\" \"/p\"",
    "DB1_SEQ \"1\" \"h\" \"eighty\" \"/p\"",
    "DB1_SEQ \"1\" \"h\" \"80\" \"/p",
    "DB1_SEQ \"1\" \"host",
    "DB1_SEQ \"1\"",
    "DB1_SEQ \"1\" \"h\" \"80\"",
    "DB1_SEQ \"1\" \"h\" \"80\"  \t ",
};

// The reader is given only the text after the "WWW" line, while the writer puts out that header
// and the closing "end" as well, so expected output needs both added.
std::string sectionText(const std::string& body) { return "WWW\n" + body + "end\n"; }

// A configuration object whose WWW section was read from the one line.
void readOneLine(qv_datfile& df, const std::string& line) {
    // Nothing is read from this path here; the name is set because the warning for a faulty line
    // quotes it.
    df.setFileName("../config/vornix.dat");
    df.getWWWOptions()->defaultValues();
    readSection(df, &qv_datfile::get_www, line + "\nend\n");
}

}  // namespace

TEST(WWWSection, LineTableParsesValidLines) {
    for (const WWWLineCase& c : kWWWLines) {
        SCOPED_TRACE(c.line);
        // A new object for each row, since entries and errors of an earlier line would otherwise
        // add to the counts.
        qv_datfile df;
        readOneLine(df, c.line);
        const qv_wwwoptions* www = df.getWWWOptions();
        EXPECT_TRUE(www->isSectionAvailable());
        EXPECT_TRUE(errorCodes(df).empty());
        ASSERT_EQ(www->getNumberOfEntries(), 1);
        const qv_wwwentry* e = www->getEntry(0);
        EXPECT_EQ(e->getName(), c.name);
        EXPECT_EQ(e->getType(), c.type);
        EXPECT_EQ(e->getParseRule(), c.rule);
        EXPECT_EQ(e->getHostName(), c.host);
        EXPECT_EQ(e->getPortNumber(), c.port);
        EXPECT_EQ(e->getPath(), c.path);
        // One entry must mean one stored line. This matters for DB3_SEQUENCE, whose entry key
        // differs from the key in the line: a store that looked for the entry's own key would add
        // a second line.
        EXPECT_EQ(www->getNumberOfProperties(), 1);
        EXPECT_EQ(writeSection(df, &qv_datfile::save_www), sectionText(std::string(c.writtenBack) + "\n"));
    }
}

TEST(WWWSection, FaultyLinesGiveAWarningAndAreWrittenBackAsRead) {
    for (const char* line : kFaultyWWWLines) {
        SCOPED_TRACE(line);
        qv_datfile df;
        readOneLine(df, line);
        const qv_wwwoptions* www = df.getWWWOptions();
        EXPECT_EQ(www->getNumberOfEntries(), 0);
        // Exactly one warning per line, even where several values are missing. It is an ASSERT so
        // that the message compared below is known to belong to 1566.
        ASSERT_EQ(errorCodes(df), std::vector<int>{1566});
        std::string stripped = line;
        // The message quotes the line without its trailing blanks and tabs, while the save further
        // down must still return them. For the last row the message ends at "80" in quotes and the
        // written line keeps the blanks and the tab after it.
        stripped.erase(stripped.find_last_not_of(" \t") + 1);
        EXPECT_EQ(df.getLastErrorString(), "Error in WWW section of ../config/vornix.dat: " + stripped);
        // A faulty line is only a warning, so the configuration as a whole stays valid.
        EXPECT_TRUE(df.isValid());
        EXPECT_EQ(writeSection(df, &qv_datfile::save_www), sectionText(std::string(line) + "\n"));
    }
}

TEST(WWWSection, CommentsBlankLinesAndCRLFComeBackAndEndIsCaseSensitive) {
    qv_datfile df;
    df.getWWWOptions()->defaultValues();
    const std::string body =
        "# sequence pages\r\n"
        "\r\n"
        "DB1_SEQ\t\"1\"\t\"h\"\t\"80\"\t\"/s\"\r\n"
        "END\n"  // not the end: compared with case, and a faulty line
        "DB1_REP\t\"2\"\t\"h\"\t\"80\"\t\"/r\"\n"
        "end of section\n"
        "DB9_SEQ\t\"1\"\t\"h\"\t\"80\"\t\"/late\"\n";
    const std::string rest = readSection(df, &qv_datfile::get_www, body);
    // "end of section" closes the section, so a line only has to begin with "end". The DB9 line
    // after it stays unread in the input and must not become an entry.
    EXPECT_EQ(rest, "DB9_SEQ\t\"1\"\t\"h\"\t\"80\"\t\"/late\"\n");  // the reader stopped after "end"

    EXPECT_EQ(df.getWWWOptions()->getNumberOfEntries(), 2);
    // The single warning comes from "END", which is taken for a faulty entry line.
    EXPECT_EQ(errorCodes(df), std::vector<int>{1566});
    // Carriage returns are gone from the output, "END" comes back in its place as an ordinary
    // line, and "end of section" is replaced by a plain "end".
    EXPECT_EQ(writeSection(df, &qv_datfile::save_www),
              "WWW\n# sequence pages\n\nDB1_SEQ\t\"1\"\t\"h\"\t\"80\"\t\"/s\"\nEND\n"
              "DB1_REP\t\"2\"\t\"h\"\t\"80\"\t\"/r\"\nend\n");
}

TEST(WWWSection, TwoLinesWithTheSameKeyKeepTheirOwnValues) {
    qv_datfile dup;
    dup.getWWWOptions()->defaultValues();
    readSection(dup, &qv_datfile::get_www,
                "DB1_SEQ \"1\" \"first\" \"80\" \"/one\"\n"
                "DB1_SEQ \"2\" \"second\" \"81\" \"/two\"\n"
                "end\n");
    const qv_wwwoptions* w = dup.getWWWOptions();
    ASSERT_EQ(w->getNumberOfEntries(), 2);
    // With a repeated key the lookup returns the first entry in file order.
    EXPECT_EQ(w->getSeqEntryByName("DB1"), w->getEntry(0));
    EXPECT_EQ(w->getSeqEntryByName("DB1")->getHostName(), "first");
    // Each line has to be written from its own entry. Finding the values by key would put "first"
    // on both lines, because both keys are DB1_SEQ.
    EXPECT_EQ(writeSection(dup, &qv_datfile::save_www),
              "WWW\n"
              "DB1_SEQ \"1\"\t\"first\"\t\"80\"\t\"/one\"\n"
              "DB1_SEQ \"2\"\t\"second\"\t\"81\"\t\"/two\"\n"
              "end\n");
}

TEST(WWWSection, LookupsMatchNameWithCaseAndPageKind) {
    qv_datfile df;
    df.getWWWOptions()->defaultValues();
    // The report line stands first on purpose: a lookup that matched the name alone would return
    // "r" for the sequence page.
    readSection(df, &qv_datfile::get_www,
                "DB1_REP \"2\" \"r\" \"80\" \"/r\"\nDB1_SEQ \"1\" \"s\" \"80\" \"/s\"\nend\n");
    const qv_wwwoptions* www = df.getWWWOptions();
    ASSERT_NE(www->getSeqEntryByName("DB1"), nullptr);
    EXPECT_EQ(www->getSeqEntryByName("DB1")->getHostName(), "s");
    ASSERT_NE(www->getRepEntryByName("DB1"), nullptr);
    EXPECT_EQ(www->getRepEntryByName("DB1")->getHostName(), "r");
    EXPECT_EQ(www->getSeqEntryByName("db1"), nullptr);
    EXPECT_EQ(www->getSeqEntryByName(""), nullptr);
    // A null name is a plain miss, like an empty or unknown one.
    EXPECT_EQ(www->getSeqEntryByName(nullptr), nullptr);
    EXPECT_EQ(www->getRepEntryByName("DB2"), nullptr);
}

TEST(WWWSection, ClearAndAppendRewriteTheLines) {
    qv_datfile df;
    df.getWWWOptions()->defaultValues();
    readSection(df, &qv_datfile::get_www,
                "DB1_SEQ \"1\" \"h\" \"80\" \"/s\"\n# keep me\nDB1_REP \"1\" \"h\" \"80\" \"/r\"\nend\n");
    qv_wwwoptions* www = df.getWWWOptions();
    // Clearing removes the entries together with their lines, but the comment between them stays.
    www->clearEntries();
    EXPECT_EQ(www->getNumberOfEntries(), 0);
    EXPECT_EQ(writeSection(df, &qv_datfile::save_www), "WWW\n# keep me\nend\n");

    qv_wwwentry e;
    e.setName("DB2");
    e.setType(WWW_REP);
    e.setParseRule(5);
    e.setHostName("example.org");
    e.setPortNumber(8000);
    e.setPath("/cgi-bin/rep");
    www->appendEntry(&e);
    // The new line goes after the surviving comment, with a tab after the key because
    // defaultValues was called before the section was read.
    EXPECT_EQ(writeSection(df, &qv_datfile::save_www),
              "WWW\n# keep me\nDB2_REP\t\"5\"\t\"example.org\"\t\"8000\"\t\"/cgi-bin/rep\"\nend\n");

    // Appending the same key again rewrites the first line of that key.
    e.setHostName("other.org");
    www->appendEntry(&e);
    // Entries and lines part company here: both entries have the key DB2_REP but share one line.
    // The two properties are the comment at index 0 and that line at index 1, which now carries
    // the values of the later entry.
    EXPECT_EQ(www->getNumberOfEntries(), 2);
    EXPECT_EQ(www->getNumberOfProperties(), 2);
    EXPECT_EQ(www->getPropValStringByNumber(1), "\"5\"\t\"other.org\"\t\"8000\"\t\"/cgi-bin/rep\"");
}

TEST(WWWSection, DefaultDelimiterIsABlankUntilDefaultValuesThenATab) {
    qv_wwwentry e;
    // Only the name is set, so the type, rule, host, port and path seen below are the defaults of
    // a new entry.
    e.setName("DB1");
    qv_wwwoptions fresh;
    EXPECT_FALSE(fresh.isSectionAvailable());
    fresh.appendEntry(&e);
    EXPECT_EQ(fresh.getDelimiterByNumber(0), " ");

    qv_wwwoptions reset;
    reset.defaultValues();
    reset.appendEntry(&e);
    EXPECT_EQ(reset.getDelimiterByNumber(0), "\t");
    EXPECT_EQ(reset.getPropertyName(0), "DB1_SEQ");
    EXPECT_EQ(reset.getPropValStringByNumber(0), "\"-1\"\t\"localhost\"\t\"80\"\t\"\"");
}

TEST(WWWSection, CopiesOwnTheirEntries) {
    qv_wwwentry e;
    e.setName("DB1");
    e.setType(WWW_REP);
    qv_wwwoptions a;
    a.defaultValues();
    // Set by hand so that the copies have a value to carry that differs from that of a new object.
    a.setSectionAvailable(true);
    a.appendEntry(&e);

    qv_wwwoptions b(a);
    qv_wwwoptions c;
    // The target already holds two entries with the same key, so the assignment has to drop them
    // instead of adding to them.
    c.appendEntry(&e);
    c.appendEntry(&e);
    c = a;
    // Self-assignment must leave the entry intact; releasing the old entries before copying would
    // lose it.
    c = c;
    // Emptying the source before the checks shows that the copies hold entries of their own and
    // not pointers into a.
    a.clearEntries();
    for (const qv_wwwoptions* copy : {&b, &c}) {
        EXPECT_TRUE(copy->isSectionAvailable());
        ASSERT_EQ(copy->getNumberOfEntries(), 1);
        EXPECT_EQ(copy->getRepEntryByName("DB1"), copy->getEntry(0));
        EXPECT_EQ(copy->getNumberOfProperties(), 1);
        // c was a new object with a blank as its delimiter, so the tab shows that assignment
        // copies this setting too.
        EXPECT_EQ(copy->getDefaultDelimiter(), "\t");
    }
}

TEST(WWWEntry, KeyAndValueText) {
    qv_wwwentry e;
    // An empty name is not refused; the key is then just the ending.
    EXPECT_EQ(e.getStringName(), "_SEQ");
    EXPECT_EQ(e.getStringValue(), "\"-1\"\t\"localhost\"\t\"80\"\t\"\"");
    e.setName("NCBInr");
    e.setType(WWW_REP);
    e.setParseRule(12);
    // The port is written as it was set, without a range check.
    e.setPortNumber(-3);
    e.setPath("/a b");
    EXPECT_EQ(e.getStringName(), "NCBInr_REP");
    EXPECT_EQ(e.getStringValue(), "\"12\"\t\"localhost\"\t\"-3\"\t\"/a b\"");
    // A type that is neither of the two page kinds gives an empty ending after the "_".
    e.setType(static_cast<WWW_TYPE>(7));
    EXPECT_EQ(e.getStringName(), "NCBInr_");
}
