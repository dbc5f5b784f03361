// The UniGene index: reading a data file, finding clusters by ID and by the
// gi number of a sequence, and the error for a file that cannot be opened.
#include <gtest/gtest.h>

#include <climits>
#include <sys/stat.h>
#include <string>

#include "qv_unigene.h"
#include "search_file_fixture.h"

using quelto_varnhal::qv_unigene;
using quelto_varnhal::qv_unigene_entry;
using quelto_varnhal::qv_vornixresfile;

namespace {

// Four entries share this text so one index can show many rules at once. The gi number 12345
// stands in Hs.2, Hs.3 and hs.5, which gives the lookups by position something to count through.
// The ID line of hs.5 ends in a carriage return, and its other lines separate key and value by a
// tab.
const char* const UNIGENE_DATA =
    "ID          Hs.2\n"
    "TITLE       N-acetyltransferase 2\n"
    "GENE        NAT2\n"
    "CYTOBAND    8p22\n"
    "LOCUSLINK   10\n"
    "EXPRESS     liver ; colon\n"
    "CHROMOSOME  8\n"
    "SEQUENCE    ACC=D90042.1; NID=g12345; PID=g12346\n"
    "SEQUENCE    ACC=BC015878.1; NID=g777\n"
    "SEQUENCE    ACC=X00001.1; PID=g1\n"
    "/abc this line is ignored\n"
    "TITLE       replaced title\n"
    "//\n"
    "ID          Hs.3\n"
    "GENE_ID 1234\n"
    "CHROMOSOME  X\n"
    "SEQUENCE    ACC=A1; NID=g12345\n"
    "SEQUENCE    ACC=A2; NID=gabc\n"
    "//\n"
    "ID          Hs.4\n"
    "TITLE       no sequences: dropped\n"
    "//\n"
    "ID          hs.5\r\n"
    "CHROMOSOME\t-12 trailing\n"
    "SEQUENCE\tACC=B1; NID=g12345\n"
    "//\n";

class UnigeneTest : public qvtest::SearchFileTest {
protected:
    // The base class is set up before open() is used. A failed ASSERT here makes GoogleTest skip
    // the test body, so the tests may use file_ without checking it.
    void SetUp() override {
        qvtest::SearchFileTest::SetUp();
        file_ = open({});
        ASSERT_TRUE(file_->isValid()) << file_->getLastErrorString();
    }
    // Every call writes to the same path, so a later call in a test replaces the data of the
    // earlier one.
    std::unique_ptr<qv_unigene> indexOf(const std::string& data) {
        tree().write("data/unigene.dat", data);
        return std::unique_ptr<qv_unigene>(new qv_unigene(*file_, tree().path("data/unigene.dat").c_str()));
    }

    // The results file handed to each index; a failure to open the index data is reported here and
    // not by the index itself.
    std::unique_ptr<qv_vornixresfile> file_;
};

TEST_F(UnigeneTest, EntriesAreReadFieldByField) {
    auto index = indexOf(UNIGENE_DATA);
    EXPECT_EQ(index->getNumEntries(), 3);  // Hs.4 holds no gi number

    const qv_unigene_entry* e = index->findEntry("Hs.2");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getTitle(), "replaced title");
    EXPECT_EQ(e->getGene(), "NAT2");
    EXPECT_EQ(e->getCytoband(), "8p22");
    EXPECT_EQ(e->getLocusLink(), "10");
    EXPECT_EQ(e->getExpress(), "liver ; colon");
    EXPECT_EQ(e->getChromosome(), 8);
    // NID numbers are collected in file order. The PID numbers 12346 and 1 are left out, so the
    // third SEQUENCE line adds nothing.
    EXPECT_EQ(e->getGIs(), (std::vector<unsigned long>{12345, 777}));

    e = index->findEntry("Hs.3");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getGene(), "_ID 1234");  // keys match as prefixes
    // "X" is not a number and reads as 0, so a 0 does not tell a lettered chromosome from a
    // missing one.
    EXPECT_EQ(e->getChromosome(), 0);
    EXPECT_EQ(e->getGIs(), (std::vector<unsigned long>{12345}));

    // A carriage return stays part of the value.
    EXPECT_EQ(index->findEntry("hs.5"), nullptr);
    // The tab after CHROMOSOME counts as a separator, and the text after -12 is ignored.
    e = index->findEntry("hs.5\r");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getChromosome(), -12);

    // An entry dropped for lack of gi numbers cannot be found by its ID either. IDs are compared
    // with case, and an empty or null ID gives a null pointer.
    EXPECT_EQ(index->findEntry("Hs.4"), nullptr);
    EXPECT_EQ(index->findEntry("hs.2"), nullptr);
    EXPECT_EQ(index->findEntry(""), nullptr);
    EXPECT_EQ(index->findEntry(nullptr), nullptr);
    // A lookup that finds nothing is an ordinary answer and adds no error to the results file.
    EXPECT_EQ(file_->getNumberOfErrors(), 0);
}

TEST_F(UnigeneTest, ClustersOfAGiNumberComeInFileOrder) {
    auto index = indexOf(UNIGENE_DATA);
    // Positions count from 1. Zero and negative positions answer like 1, and one past the last
    // cluster gives an empty string: 12345 has three clusters, so position 4 is empty. The
    // accession must start with "gi|" in small letters and a digit; text after the number is
    // ignored.
    struct Case {
        const char* accession;
        int index;
        const char* cluster;
    } cases[] = {
        {"gi|12345", 1, "Hs.2"},
        {"gi|12345", 2, "Hs.3"},
        {"gi|12345", 3, "hs.5\r"},
        {"gi|12345", 4, ""},
        {"gi|12345", 0, "Hs.2"},
        {"gi|12345", -3, "Hs.2"},
        {"gi|12345|emb|X1", 2, "Hs.3"},
        {"gi|777", 1, "Hs.2"},
        {"gi|777", 2, ""},
        {"gi|12346", 1, ""},  // a PID is no sequence of the cluster
        {"gi|1", 1, ""},
        {"GI|12345", 1, ""},
        {"12345", 1, ""},
        {"gi|", 1, ""},
        {"gi|x12345", 1, ""},
        {"", 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(index->getUnigeneForAccession(c.accession, c.index), c.cluster) << c.accession << " #" << c.index;
}

TEST_F(UnigeneTest, EndsOfFileAndEntries) {
    struct Case {
        const char* name;
        std::string data;
        // The count is needed beside the cluster: an entry without ID and an empty file both
        // answer "", but the first counts 1 and the second 0.
        int entries;
        const char* accession;  // looked up with index 1
        const char* cluster;
    } cases[] = {
        {"closing // at the end", "ID A\nSEQUENCE NID=g1\n//\nID B\nSEQUENCE NID=g2\n//\n", 2, "gi|2", "B"},
        {"no closing //", "ID A\nSEQUENCE NID=g1\n//\nID B\nSEQUENCE NID=g2\n", 2, "gi|2", "B"},
        {"no final line feed", "ID A\nSEQUENCE NID=g1\n//\nID B\nSEQUENCE NID=g2", 2, "gi|2", "B"},
        {"empty entries between", "//\n//\nID A\nSEQUENCE NID=g1\n//\n//\n", 1, "gi|1", "A"},
        {"// followed by text", "ID A\nSEQUENCE NID=g1\n// end\nID B\nSEQUENCE NID=g1\n", 2, "gi|1", "A"},
        {"an entry without ID", "TITLE t\nSEQUENCE NID=g9\n//\n", 1, "gi|9", ""},
        {"empty file", "", 0, "gi|1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto index = indexOf(c.data);
        EXPECT_EQ(index->getNumEntries(), c.entries);
        EXPECT_EQ(index->getUnigeneForAccession(c.accession, 1), c.cluster);
    }
}

TEST_F(UnigeneTest, LongLinesAreReadInPiecesTakenAsLines) {
    // The piece after the first 9,999 characters of the TITLE line begins a
    // line of its own, here a SEQUENCE line.
    std::string title = "TITLE ";
    // The key and its blank take 6 characters, so 9,993 letters fill the piece to exactly 9,999.
    // No line feed follows, and SEQUENCE starts the next piece.
    title += std::string(9999 - title.size(), 't');
    auto index = indexOf("ID A\n" + title + "SEQUENCE NID=g5\n//\n");
    const qv_unigene_entry* e = index->findEntry("A");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->getTitle(), std::string(9999 - 6, 't'));
    EXPECT_EQ(e->getGIs(), (std::vector<unsigned long>{5}));
}

TEST_F(UnigeneTest, LineReadersMatchKeysAsPrefixes) {
    std::string text;
    // The 4 is the length of the key. Blanks and tabs before the value are skipped, while the
    // blank inside it stays.
    EXPECT_TRUE(qv_unigene_entry::getString("GENE \t NAT2 x", "GENE", 4, text));
    EXPECT_EQ(text, "NAT2 x");
    EXPECT_FALSE(qv_unigene_entry::getString("gene NAT2", "GENE", 4, text));
    // A key with nothing behind it is still a match, and its value is empty.
    EXPECT_TRUE(qv_unigene_entry::getString("GENE", "GENE", 4, text));
    EXPECT_EQ(text, "");

    // A match says only that the key was there: "X" matches with 0. Too large a number stops at
    // LONG_MAX, and a line shorter than the key is refused.
    struct LongCase {
        const char* line;
        bool matched;
        long value;
    } longs[] = {
        {"CHROMOSOME  17", true, 17}, {"CHROMOSOME  X", true, 0},
        {"CHROMOSOME 5q", true, 5},   {"CHROMOSOME 99999999999999999999999", true, LONG_MAX},
        {"CHROMO 5", false, 0},
    };
    for (const LongCase& c : longs) {
        long value = 0;
        EXPECT_EQ(qv_unigene_entry::getLong(c.line, "CHROMOSOME", 10, value), c.matched) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }

    // The line must begin with the key, and "NID=g" must be followed at once by a digit. Zero is
    // accepted as a number, and an overflow stops at ULONG_MAX.
    struct GiCase {
        const char* line;
        bool matched;
        unsigned long gi;
    } gis[] = {
        {"SEQUENCE ACC=A; NID=g42; PID=g7", true, 42},
        {"SEQUENCE NID=g0", true, 0},
        {"SEQUENCE NID=g", false, 0},
        {"SEQUENCE NID=g 5", false, 0},
        {"SEQUENCE NID=G5", false, 0},
        {"SEQUENCE PID=g5", false, 0},
        {"NID=g5 SEQUENCE", false, 0},
        {"SEQUENCE NID=g99999999999999999999999", true, ULONG_MAX},
    };
    for (const GiCase& c : gis) {
        unsigned long value = 0;
        EXPECT_EQ(qv_unigene_entry::getGInum(c.line, "SEQUENCE", 8, value), c.matched) << c.line;
        EXPECT_EQ(value, c.gi) << c.line;
    }
}

TEST_F(UnigeneTest, AFileThatCannotBeOpenedIsAFatalErrorOfTheResultsFile) {
    // Missing, a folder, or a FIFO (refused without waiting for a writer).
    ASSERT_EQ(mkdir(tree().path("data/folder.dat").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo(tree().path("data/fifo.dat").c_str(), 0600), 0);
    for (const char* name : {"data/no-such-unigene.dat", "data/folder.dat", "data/fifo.dat"}) {
        SCOPED_TRACE(name);
        // The errors of the previous name are cleared, so that the code and text checked below
        // belong to this path.
        file_->clearAllErrors();
        const std::string path = tree().path(name);
        // The constructor returns normally even on failure. The object stays usable and answers as
        // an empty index, so a caller learns of the failure from the results file.
        qv_unigene index(*file_, path.c_str());
        EXPECT_EQ(index.getNumEntries(), 0);
        EXPECT_EQ(index.findEntry("Hs.2"), nullptr);
        EXPECT_EQ(index.getUnigeneForAccession("gi|12345", 1), "");
        EXPECT_EQ(file_->getLastError(), 23);
        EXPECT_EQ(file_->getLastErrorString(), "Failed to open the unigene file " + path);
        EXPECT_FALSE(file_->isValid());
    }
}

}  // namespace
