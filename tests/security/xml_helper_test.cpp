// The XML access layer over the real Xerces-C library: values, look-ups,
// records, building and writing, validation against the security schema and
// the refusal of external entities.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <clocale>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "error_list.h"
#include "qv_XMLHelper.h"
#include "qv_errs.h"
#include "qv_xml_namespace.h"
#include "scratch_tree.h"
#include "security_test_support.h"
#include "time_limits.h"

using kelvrida_internal::qv_XMLElement;
using kelvrida_internal::qv_XMLHelper;
using kelvrida_internal::qv_XMLRecordset;
using quelto_varnhal::qv_errs;
using qvtest::holdsErrorCode;

namespace {

using qvtest::kSlowdown;

// Parses a document without a grammar and answers its first "v" element.
struct Doc {
    // Declared before xml because members are built in this order and destroyed in reverse: the
    // helper takes the address of this list, so the list has to exist first and outlive it.
    qv_errs errs;
    qv_XMLHelper xml{&errs};
    qv_XMLElement root;
    // A failed parse is noted with EXPECT_TRUE, since the fatal ASSERT form returns from the
    // function and cannot be used in a constructor. The test therefore runs on, with whatever
    // getRoot then answers in root.
    explicit Doc(const std::string& text) {
        EXPECT_TRUE(xml.parseBuffer("doc", text.data(), static_cast<int>(text.size()))) << errs.getLastErrorString();
        root = xml.getRoot();
    }
    // n counts from 0 in document order and takes in nested elements too. An index past the last
    // "v" records 2055 in errs, which also turns xml invalid, so tests that count errors must ask
    // within range.
    qv_XMLElement v(int n = 0) { return xml.getChild(root, "v", n); }
};

// The text goes in as raw markup: a caller that wants a literal < or & has to pass it escaped, as
// the string cases do with &lt; and &amp;.
std::string valueDoc(const std::string& text) { return "<r><v>" + text + "</v></r>"; }

// The root element of a security document as the writers build it.
std::string securityRoot(const std::string& root, const std::string& body) {
    // Leaves out the XML declaration so that a caller can put a document type between the
    // declaration and the root, the one place where XML allows it.
    return std::string("<qvs:") + root + " xmlns:qvs=\"" + quelto_varnhal::SECURITY_XML_NAMESPACE +
           "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" +
           quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION + "\" majorVersion=\"1\" minorVersion=\"0\">" + body +
           "</qvs:" + root + ">\n";
}

std::string securityDoc(const std::string& root, const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + securityRoot(root, body);
}

// Looks through every text that errorTexts returns and not just the last, because one bad document
// can leave several entries and the telling one may stand anywhere among them.
bool anyTextHas(const qv_errs& errs, const std::string& part) {
    for (const std::string& text : qvtest::errorTexts(errs)) {
        if (text.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// Numbers are read from the front of the text, so "12abc" gives 12 and "abc" gives 0. Flags must
// match as a whole, in any of the letter cases tried: " true" is false here because no grammar is
// in use to strip the blank. Under the security schema a flag written with a leading blank does
// read back as true.
TEST(XmlValues, TypedGettersReadTheTextAsDelivered) {
    struct Case {
        const char* text;
        bool asBool;
        int asInt;
        long asTime;
        double asDouble;
    } cases[] = {
        {"TRUE", true, 0, 0, 0.0},   {"Yes", true, 0, 0, 0.0},
        {"1", true, 1, 1, 1.0},      {"0", false, 0, 0, 0.0},
        {"no", false, 0, 0, 0.0},    {"", false, 0, 0, 0.0},
        {" true", false, 0, 0, 0.0}, {"12abc", false, 12, 12, 12.0},
        {"abc", false, 0, 0, 0.0},   {"  -7", false, -7, -7, -7.0},
        {"0.1", false, 0, 0, 0.1},   {"99999999999", false, 2147483647, 99999999999L, 99999999999.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Doc doc(valueDoc(c.text));
        qv_XMLElement v = doc.v();
        EXPECT_EQ(doc.xml.getValueBool(v), c.asBool);
        // 99999999999 does not fit an int and has to stop at 2147483647; cutting it to 32 bits
        // would give 1215752191 instead. getValueTime returns the same text in full, as a 64-bit
        // long can hold it.
        EXPECT_EQ(doc.xml.getValueInt(v), c.asInt);
        EXPECT_EQ(doc.xml.getValueTime(v), c.asTime);
        // Reals are read at double precision.
        EXPECT_EQ(doc.xml.getValueDouble(v), c.asDouble);
    }
}

// Exactly one leading blank is removed, the counterpart of the one that the writer puts in front.
// "  two" keeps its second blank, inner and trailing white space stays as it is, and a lone blank
// becomes the empty string. Text without a leading blank is returned whole, so files not made by
// the writer read correctly too.
TEST(XmlValues, StringDropsOnlyTheWritersBlank) {
    struct Case {
        const char* text;
        const char* value;
    } cases[] = {
        {" plain", "plain"},           {"plain", "plain"}, {"  two", " two"},
        {" a  b\n c ", "a  b\n c "},   {"", ""},           {" ", ""},
        {" &lt;&amp;&gt;\"", "<&>\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Doc doc(valueDoc(c.text));
        qv_XMLElement v = doc.v();
        EXPECT_EQ(doc.xml.getValueString(v), c.value);
    }
}

// An element that wraps no node must be harmless in every call made here: getters fall back to a
// zero value, setters and look-ups do nothing, and no error is recorded. That lets callers chain
// look-ups and test the result once.
TEST(XmlValues, EmptyElementGivesNothingAndTakesNothing) {
    qv_errs errs;
    qv_XMLHelper xml(&errs);
    qv_XMLElement empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_FALSE(xml.checkElement(empty));
    EXPECT_EQ(xml.getValueString(empty), "");
    EXPECT_EQ(xml.getValueInt(empty), 0);
    EXPECT_EQ(xml.getValueDouble(empty), 0.0);
    EXPECT_FALSE(xml.getValueBool(empty));
    // The count is -1 and not 0, which sets "there is no element to look in" apart from "no
    // descendant has this name".
    EXPECT_EQ(xml.getChildrenNumber(empty, "x"), -1);
    EXPECT_TRUE(xml.createChild(empty, "x").IsEmpty());
    xml.setValueString(empty, "x");
    EXPECT_TRUE(xml.getChild(empty, "x", 0).IsEmpty());
    EXPECT_EQ(errs.getNumberOfErrors(), 0);
    EXPECT_TRUE(xml.isValid());
}

// Look-ups by tag walk the whole subtree in document order. The three "v" elements are therefore
// numbered a, b, c although b sits inside "w", and an empty or null tag matches all four elements
// below the root.
TEST(XmlLookups, DescendantsAreCountedAtAnyDepth) {
    Doc doc("<r><v>a</v><w><v>b</v></w><v>c</v></r>");
    EXPECT_EQ(doc.xml.getChildrenNumber(doc.root, "v"), 3);
    EXPECT_EQ(doc.xml.getChildrenNumber(doc.root, ""), 4);
    EXPECT_EQ(doc.xml.getChildrenNumber(doc.root, nullptr), 4);
    qv_XMLElement second = doc.v(1);
    EXPECT_EQ(doc.xml.getValueString(second), "b");
    EXPECT_TRUE(doc.xml.isChildElement(doc.root, "v", 2));
    EXPECT_FALSE(doc.xml.isChildElement(doc.root, "v", 3));
    EXPECT_FALSE(doc.xml.isChildElement(doc.root, "v", -1));
    EXPECT_EQ(doc.errs.getNumberOfErrors(), 0);
    // A negative index gives an empty element without an error, unlike an index past the end,
    // which records 2055.
    EXPECT_TRUE(doc.xml.getChild(doc.root, "v", -1).IsEmpty());
    EXPECT_EQ(doc.errs.getNumberOfErrors(), 0);
}

// isChildElement is the quiet probe and getChild the demanding one: with two "v" elements, index 2
// is absent for both, but only the second call leaves an error. Code that expects a child to be
// optional has to probe first.
TEST(XmlLookups, MissingChildRecords2055WithTheTag) {
    Doc doc("<r><v>a</v><v>b</v></r>");
    EXPECT_FALSE(doc.xml.isChildElement(doc.root, "v", 2));
    EXPECT_EQ(doc.errs.getNumberOfErrors(), 0);
    EXPECT_TRUE(doc.xml.getChild(doc.root, "v", 2).IsEmpty());
    EXPECT_EQ(doc.errs.getLastError(), 2055);
    EXPECT_EQ(doc.errs.getLastErrorString(), "Cannot find v element");
    // Validity follows the error list, so a single failed look-up is enough to make the helper
    // report itself invalid although the document itself parsed well.
    EXPECT_FALSE(doc.xml.isValid());
}

// Asking for the root before any parse is an error of its own, 2050, besides the empty element
// that comes back.
TEST(XmlLookups, RootOfNothingParsedRecords2050) {
    qv_errs errs;
    qv_XMLHelper xml(&errs);
    EXPECT_TRUE(xml.getRoot().IsEmpty());
    EXPECT_EQ(errs.getLastError(), 2050);
}

// These functions work on raw DOM nodes and, unlike getChild, look one level down. Names are case
// sensitive: the document holds "Name" and "name" side by side, and "NAME" matches neither. A null
// parent is answered with null.
TEST(XmlLookups, FreeFunctionsFindAttributesAndDirectChildren) {
    Doc doc("<r id=\"5\"><Name>low</Name><name>x<name>deep</name></name><!--c--></r>");
    xercesc::DOMNode* root = doc.root.getElement();
    EXPECT_NE(findAttributeByName(root, "id"), nullptr);
    EXPECT_EQ(findAttributeByName(root, "nope"), nullptr);
    EXPECT_EQ(findChildByName(root, "NAME"), nullptr);
    EXPECT_NE(findChildByName(root, "Name"), nullptr);
    EXPECT_EQ(findChildByName(nullptr, "Name"), nullptr);
    EXPECT_NE(findChildByType(root, xercesc::DOMNode::COMMENT_NODE), nullptr);
    EXPECT_EQ(findChildByType(nullptr, 1), nullptr);

    kelvrida_internal::qv_strXML text;
    // The last argument says whether the field is required. It has no effect when the field is
    // found, here as an attribute.
    EXPECT_TRUE(findRecordFieldByName(root, "id", text, &doc.errs, true));
    EXPECT_STREQ(text.c_str(), "5");
    // The child's value is its whole text content, nested elements included: "x" followed by
    // "deep" gives "xdeep". The result also shows that "name" was chosen and not the earlier
    // "Name", which would give "low".
    EXPECT_TRUE(findRecordFieldByName(root, "name", text, &doc.errs, true));
    EXPECT_STREQ(text.c_str(), "xdeep");
    // An optional field that is missing makes the call return false with no error; the same call
    // with the flag set, further down, adds 2052.
    EXPECT_FALSE(findRecordFieldByName(root, "gone", text, &doc.errs, false));
    EXPECT_EQ(doc.errs.getNumberOfErrors(), 0);
    EXPECT_FALSE(findRecordFieldByName(root, "gone", text, &doc.errs, true));
    EXPECT_EQ(doc.errs.getLastError(), 2052);
}

// A record field may be stored as an attribute or as a child element, and the readers take either
// without being told which. The defaults passed in differ from the stored values, so a reader that
// wrongly fell back to its default would be noticed.
TEST(XmlRecords, FieldsAreReadFromAttributesOrChildren) {
    Doc doc("<r><t><rec a=\"12\" b=\"2.5\"><c>1</c><d>-40</d><e>x1</e></rec></t></r>");
    qv_XMLElement table = doc.xml.getTable(doc.root, "t");
    qv_XMLRecordset set = doc.xml.getRecordset(table);
    ASSERT_FALSE(doc.xml.endRecord(set));
    qv_XMLElement rec = doc.xml.currRecord(set);
    EXPECT_EQ(doc.xml.getRecordName(rec), "rec");
    EXPECT_EQ(doc.xml.getFieldInt(rec, "a", true, -1), 12);
    EXPECT_EQ(doc.xml.getFieldDouble(rec, "b", true, -1), 2.5);
    EXPECT_TRUE(doc.xml.getFieldBool(rec, "c", true, false));
    EXPECT_EQ(doc.xml.getFieldTime(rec, "d", true, 0), -40);
    EXPECT_EQ(doc.xml.getFieldString(rec, "e", true, "z"), "x1");
    EXPECT_TRUE(doc.xml.isValid());

    // Missing: the default, and 2052 only when required.
    EXPECT_EQ(doc.xml.getFieldInt(rec, "gone", false, 7), 7);
    // The count must still be 0 here, before the required look-up adds its 2052; afterwards the
    // two cases could not be told apart.
    EXPECT_EQ(doc.errs.getNumberOfErrors(), 0);
    EXPECT_EQ(doc.xml.getFieldString(rec, "gone", true, "dflt"), "dflt");
    EXPECT_EQ(doc.errs.getLastError(), 2052);
    EXPECT_EQ(doc.errs.getLastErrorString(), "At least one record in a table doesn't have the required field 'gone'");

    // Unconvertible: the default and 2053 with the field and the text.
    EXPECT_EQ(doc.xml.getFieldInt(rec, "e", false, 9), 9);
    // The field was asked for as optional, yet 2053 is recorded: the flag excuses absence, not bad
    // content. "x1" starts with a letter, so there are no leading digits to convert.
    EXPECT_EQ(doc.errs.getLastError(), 2053);
    EXPECT_EQ(doc.errs.getLastErrorString(), "Field 'e' contains data in wrong format: x1");
    // isField tells presence without touching the value, so it suits a caller that must tell a
    // missing field from one whose content happens to equal the default.
    EXPECT_FALSE(doc.xml.isField(rec, "gone"));
    EXPECT_TRUE(doc.xml.isField(rec, "a"));
}

// The table mixes white space, a comment and loose text with its two records, and the record set
// has to step over all of these. "t2" does exist, but below "w"; getTable accepts direct children,
// so it reports the table as not found, where getChild would search deeper.
TEST(XmlRecords, RecordSetSkipsNonElementsAndTableMustBeDirect) {
    Doc doc("<r><t> <a/><!--x--> text <b/> </t><w><t2/></w></r>");
    qv_XMLElement table = doc.xml.getTable(doc.root, "t");
    std::vector<std::string> names;
    qv_XMLRecordset set = doc.xml.getRecordset(table);
    // The end is tested before the record is read, so an empty table would run the body zero
    // times.
    for (; !doc.xml.endRecord(set); doc.xml.nextRecord(set)) {
        qv_XMLElement rec = doc.xml.currRecord(set);
        names.push_back(doc.xml.getRecordName(rec));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    // Reading past the end gives an empty element and not the last record again.
    EXPECT_TRUE(doc.xml.currRecord(set).IsEmpty());
    EXPECT_TRUE(doc.xml.getTable(doc.root, "t2").IsEmpty());
    EXPECT_EQ(doc.errs.getLastErrorString(), "Table 't2' is not found amongst children of the current node");
}

// Paths handed to the helper start with "../" while the tree's own calls name the same file
// without it: the fixture runs the test from a folder one level below the root of the scratch
// tree.
class XmlWrite : public qvtest::ScratchTreeTest {};

// One helper writes and a second one reads, so what comes back can only have travelled through the
// file. The raw text is checked in between, because a reader and a writer with the same mistake
// would still agree with each other.
TEST_F(XmlWrite, BuiltRecordsAndValuesReadBack) {
    {
        qv_errs errs;
        qv_XMLHelper xml(&errs);
        qv_XMLElement root = xml.createRootNoNamespaceSchema("doc", "");
        qv_XMLElement table = xml.createTable(root, "table");
        qv_XMLElement rec = xml.appendRecord(table, "rec");
        // The last argument chooses the storage form, true for an attribute and false for a child
        // element. Fields hold flags as 1 and 0, whereas setValueBool below writes a word.
        xml.setFieldBool(rec, "flagAttr", true, true);
        xml.setFieldBool(rec, "flagChild", false, false);
        // A third has no exact decimal form, and the field is written with seven decimals as
        // 0.3333333. For that reason its text is compared and the value is not read back as equal.
        xml.setFieldDouble(rec, "real", 1.0 / 3.0, true);
        xml.setFieldTime(rec, "time", -1234567890123L, false);
        xml.setFieldInt(rec, "int", -5, true);
        xml.setFieldInt(rec, "int", 6, true);  // an attribute is replaced
        xml.setFieldString(rec, "text", std::string("a & b"), false);
        qv_XMLElement gone = xml.appendRecord(table, "gone");
        xml.removeRecord(table, gone);
        // removeRecord also empties the caller's own handle, so no reference to the removed node
        // stays behind in this variable.
        EXPECT_TRUE(gone.IsEmpty());
        qv_XMLElement value = xml.createChild(root, "value");
        xml.setValueBool(value, false);
        ASSERT_TRUE(xml.writeFile("../data/records.xml")) << errs.getLastErrorString();
    }
    const std::string text = tree().read("data/records.xml");
    EXPECT_NE(text.find("flagAttr=\"1\""), std::string::npos) << text;
    EXPECT_NE(text.find("<flagChild>0</flagChild>"), std::string::npos) << text;
    EXPECT_NE(text.find("real=\"0.3333333\""), std::string::npos) << text;
    EXPECT_NE(text.find("<time>-1234567890123</time>"), std::string::npos) << text;
    EXPECT_NE(text.find("int=\"6\""), std::string::npos) << text;
    // Element values carry one blank in front of the text; fields, as the lines above show, do
    // not.
    EXPECT_NE(text.find("<value> false</value>"), std::string::npos) << text;
    EXPECT_EQ(text.find("gone"), std::string::npos) << text;

    qv_errs errs;
    qv_XMLHelper xml(&errs);
    ASSERT_TRUE(xml.parseFile("../data/records.xml"));
    qv_XMLElement root = xml.getRoot();
    qv_XMLElement table = xml.getTable(root, "table");
    qv_XMLRecordset set = xml.getRecordset(table);
    qv_XMLElement rec = xml.currRecord(set);
    EXPECT_TRUE(xml.getFieldBool(rec, "flagAttr", true, false));
    // The stored flag is false and the default passed is true, so a lost field would show up as a
    // failure.
    EXPECT_FALSE(xml.getFieldBool(rec, "flagChild", true, true));
    EXPECT_EQ(xml.getFieldTime(rec, "time", true, 0), -1234567890123L);
    EXPECT_EQ(xml.getFieldString(rec, "text", true, ""), "a & b");
    EXPECT_TRUE(xml.isValid());
}

// An empty prefix makes the namespace the default one, declared with plain xmlns and an unprefixed
// root. With a prefix, the root name and the declaration both carry it. The second
// createRootSchema on the same helper starts a new root, and the next writeFile stores that one.
TEST_F(XmlWrite, EnvelopeWithAndWithoutPrefix) {
    {
        qv_errs errs;
        qv_XMLHelper xml(&errs);
        xml.createRootSchema("plain", "urn:ns", "", "urn:ns plain.xsd", "1", "0");
        ASSERT_TRUE(xml.writeFile("../data/plain.xml"));
        qv_XMLElement root = xml.createRootSchema("security_tasks", quelto_varnhal::SECURITY_XML_NAMESPACE, "qvs",
                                                  quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION, "1", "0");
        EXPECT_EQ(xml.getName(root), "qvs:security_tasks");
        ASSERT_TRUE(xml.writeFile("../data/prefixed.xml"));
    }
    const std::string plain = tree().read("data/plain.xml");
    EXPECT_NE(plain.find("<plain "), std::string::npos) << plain;
    EXPECT_NE(plain.find(" xmlns=\"urn:ns\""), std::string::npos) << plain;
    EXPECT_NE(plain.find("xsi:schemaLocation=\"urn:ns plain.xsd\""), std::string::npos) << plain;

    const std::string prefixed = tree().read("data/prefixed.xml");
    // Each part is searched for by itself, because the order of attributes has no meaning in XML.
    // The expected texts are spelled out in full and not built from the constants, so a change to
    // a constant makes this test fail.
    for (const std::string& part :
         {std::string("<qvs:security_tasks "),
          std::string("xmlns:qvs=\"http://www.vornix.example/xmlns/schema/vornix_security_1_0\""),
          std::string("xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""),
          std::string("xsi:schemaLocation=\"http://www.vornix.example/xmlns/schema/"
                      "vornix_security_1_0 ../config/vornix_security_1_0.xsd\""),
          std::string("majorVersion=\"1\""), std::string("minorVersion=\"0\"")}) {
        EXPECT_NE(prefixed.find(part), std::string::npos) << part << "\n" << prefixed;
    }
}

// writeFile does not create folders. The failure comes back as false plus 2049, and the helper is
// invalid from then on.
TEST_F(XmlWrite, MissingFolderFailsAndLeavesNoFile) {
    qv_errs errs;
    qv_XMLHelper xml(&errs);
    // A null schema name is accepted here just as the empty string is in the test above.
    xml.createRootNoNamespaceSchema("doc", nullptr);
    EXPECT_FALSE(xml.writeFile("../nowhere/doc.xml"));
    EXPECT_EQ(errs.getLastError(), 2049);
    EXPECT_FALSE(tree().exists("nowhere/doc.xml"));
    EXPECT_FALSE(xml.isValid());
}

// Having nothing to write is an error too, and it must not leave even an empty file at the target.
TEST_F(XmlWrite, WritingWithoutADocumentFails) {
    qv_errs errs;
    qv_XMLHelper xml(&errs);
    EXPECT_FALSE(xml.writeFile("../data/none.xml"));
    EXPECT_EQ(errs.getLastError(), 2049);
    EXPECT_FALSE(tree().exists("data/none.xml"));
}

// Replacing a file must keep the permission bits of the old one and leave nothing else in the
// folder, which would catch a temporary copy that was not renamed or removed.
TEST_F(XmlWrite, RewriteKeepsModeAndLeavesNoTemporaryFile) {
    tree().write("data/kept.xml", "old");
    // 0640 differs from 0644, the mode that a new file commonly gets under a umask of 022, so a
    // rewrite that forgot to carry the mode over would be caught.
    ASSERT_EQ(chmod(tree().path("data/kept.xml").c_str(), 0640), 0);
    qv_errs errs;
    qv_XMLHelper xml(&errs);
    xml.createRootDTD("doc", "doc", "doc.dtd");
    ASSERT_TRUE(xml.writeFile("../data/kept.xml"));
    struct stat st;
    ASSERT_EQ(stat(tree().path("data/kept.xml").c_str(), &st), 0);
    // st_mode also holds the file type; the mask 07777 leaves the permission bits with set-user,
    // set-group and sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The result is compared as text because parsing it would not work: parseFile refuses a
    // document that has a document type declaration, as a later test shows.
    const std::string text = tree().read("data/kept.xml");
    EXPECT_NE(text.find("<!DOCTYPE doc SYSTEM \"doc.dtd\">"), std::string::npos) << text;
    int entries = 0;
    std::string name;
    // Only the file itself is in the folder.
    DIR* dir = opendir(tree().path("data").c_str());
    ASSERT_NE(dir, nullptr);
    // readdir also reports the folder itself and its parent, so these two names are left out of
    // the count.
    while (dirent* e = readdir(dir)) {
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") {
            ++entries;
            name = e->d_name;
        }
    }
    closedir(dir);
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(name, "kept.xml");
}

// ---- validation against the security schema --------------------------------

class XmlSchema : public qvtest::ScratchTreeTest {
protected:
    // The base SetUp comes first since it provides the scratch tree into which the schema is then
    // copied.
    void SetUp() override {
        qvtest::ScratchTreeTest::SetUp();
        qvtest::installSecuritySchema(tree());
    }
    // The helper ends with this call, so the outcome and the entries in errs are what a test gets.
    // Tests that need the parsed document make their own helper.
    bool parse(const std::string& rel, qv_errs& errs) {
        qv_XMLHelper xml(&errs);
        return xml.parseFile(("../" + rel).c_str(), quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION);
    }
};

// The first violation gets an entry of its own and the second opens another, into which the rest
// are folded. With five bad elements, three remain to raise the count of entry 2, so the list
// stays at two entries however long the document is.
TEST_F(XmlSchema, ViolationsAreRecordedWithPlaceAndFolded) {
    // Five elements the schema does not know inside the options.
    std::string body = "<qvs:options>";
    for (int i = 0; i < 5; ++i) body += "\n<qvs:unknown" + std::to_string(i) + "/>";
    body += "</qvs:options>";
    tree().write("config/bad.xml", securityDoc("security_options", body));
    qv_errs errs;
    EXPECT_FALSE(parse("config/bad.xml", errs));
    ASSERT_GE(errs.getNumberOfErrors(), 2);
    EXPECT_EQ(errs.getErrorNumber(1), 2049);
    EXPECT_EQ(errs.getErrorNumber(2), 2049);
    EXPECT_NE(errs.getErrorString(1).find("bad.xml: line 3, col "), std::string::npos) << errs.getErrorString(1);
    EXPECT_EQ(errs.getErrorNumber(-1), 2049);
    // The later violations only raise the repeat count of the second entry.
    EXPECT_EQ(errs.getNumberOfErrors(), 2);
    EXPECT_GE(errs.getErrorRepeats(2), 3);
}

TEST_F(XmlSchema, MalformedOrMissingFileFails) {
    // A null content means that the file is not created at all, which is how the missing-file case
    // differs from the empty one.
    struct Case {
        const char* name;
        const char* content;
    } cases[] = {
        {"config/cut.xml", "<qvs:security_options xmlns:qvs=\"x\"><qvs:options>"},
        {"config/empty.xml", ""},
        {"config/missing.xml", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content) tree().write(c.name, c.content);
        qv_errs errs;
        qv_XMLHelper xml(&errs);
        EXPECT_FALSE(
            xml.parseFile(("../" + std::string(c.name)).c_str(), quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION));
        EXPECT_EQ(errs.getErrorNumber(1), 2049);
        // No part of a failed document may be handed out. This getRoot call itself adds 2050
        // behind the parse errors, which is why entry 1 is checked before it and the last error
        // after it.
        EXPECT_TRUE(xml.getRoot().IsEmpty());
        EXPECT_EQ(errs.getLastError(), 2050);
    }
}

// Nested internal entities: each level expands to ten of the level below, so
// the last one stands for 10^levels copies of a short text.
std::string nestedEntities(int levels) {
    // With levels = 9, as used below, a few hundred characters of declarations stand for 10^9
    // copies of a five-letter word, about 5 GB of text. With levels = 0 just e0 is declared.
    std::string decls = "<!ENTITY e0 \"laugh\">";
    for (int i = 1; i <= levels; ++i) {
        decls += "<!ENTITY e" + std::to_string(i) + " \"";
        // Ten references to the level below: e1 is made of ten &e0; and e2 of ten &e1;, so each
        // level multiplies the length by ten.
        for (int k = 0; k < 10; ++k) decls += "&e" + std::to_string(i - 1) + ";";
        decls += "\">";
    }
    return decls;
}

// No document type declaration is accepted (so no entity of any kind is ever
// expanded), and no grammar other than the security schema is fetched.
TEST_F(XmlSchema, DocumentTypesAndForeignGrammarsAreRefused) {
    // The marker word exists in this file alone. Finding it in an error text would prove that the
    // parser had opened and read the file.
    tree().write("data/secret.txt", "TOPSECRET");
    const std::string secret = tree().path("data/secret.txt");
    // The reference to ext sits in the text of an element of the options, so its expansion would
    // become part of the document if the declaration were accepted.
    const std::string optionsWith = "<qvs:options><qvs:logFileName> &ext;</qvs:logFileName></qvs:options>";
    struct Case {
        const char* what;
        std::string text;
        const char* message;  // part of the recorded text
    } cases[] = {
        {"external general entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE qvs:security_options [<!ENTITY ext SYSTEM \"file://" + secret + "\">]>\n" +
             securityRoot("security_options", optionsWith),
         "line 2, col 10 - invalid document structure"},
        {"external DTD",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE qvs:security_options SYSTEM \"file://" + secret + "\">\n" +
             securityRoot("security_options", "<qvs:options/>"),
         "line 2, col 10 - invalid document structure"},
        {"nested internal entities",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE qvs:security_options [" + nestedEntities(9) + "]>\n" +
             securityRoot("security_options", "<qvs:options><qvs:logFileName> &e9;</qvs:logFileName></qvs:options>"),
         "line 2, col 10 - invalid document structure"},
        {"internal subset without entities",
         "<!DOCTYPE qvs:security_options []>" + securityRoot("security_options", "<qvs:options/>"),
         "line 1, col 10 - invalid document structure"},
        {"foreign schema",
         "<?xml version=\"1.0\"?>\n<other xmlns=\"urn:other\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:schemaLocation=\"urn:other file://" +
             secret + "\"/>",
         "external resource refused"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tree().write("config/evil.xml", c.text);
        // Both ways of parsing are tried, with the schema location given by the caller and with
        // the one taken from the document, since the refusal must not depend on how the grammar is
        // chosen.
        for (bool external : {true, false}) {
            qv_errs errs;
            qv_XMLHelper xml(&errs);
            // Processor time, so that other work on the machine does not count.
            const std::clock_t start = std::clock();
            const bool ok = external ? xml.parseFile("../config/evil.xml", quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION)
                                     : xml.parseFile("../config/evil.xml");
            const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
            EXPECT_FALSE(ok);
            // Expanding the nested entities would take far longer than this, so the bound fails
            // the test if they are ever processed. kSlowdown stretches it for slower builds.
            EXPECT_LT(seconds, 0.5 * kSlowdown);
            EXPECT_EQ(errs.getErrorNumber(1), 2049);
            EXPECT_TRUE(anyTextHas(errs, c.message)) << errs.getErrorString(1);
            for (const std::string& text : qvtest::errorTexts(errs)) {
                // Neither the content of the outside file nor the text of an expanded entity may
                // leak into a message that could end up in a log.
                EXPECT_EQ(text.find("TOPSECRET"), std::string::npos);
                EXPECT_EQ(text.find("laugh"), std::string::npos);
            }
            EXPECT_TRUE(xml.getRoot().IsEmpty());
        }
    }
}

// Only a regular file is parsed: a folder, FIFO or device named as a document
// is refused before the parser opens anything, without blocking, and reads
// as a file that cannot be opened. A link to a sound file is read.
TEST_F(XmlSchema, OnlyRegularFilesAreParsed) {
    const std::string good = securityDoc("security_options", "<qvs:options/>");
    tree().write("config/good.xml", good);
    struct Case {
        const char* what;
        // The lambdas below capture nothing and so convert to this plain function pointer. The
        // tree is passed in for the cases that need a link target inside it.
        void (*plant)(const qvtest::ScratchTree& tree, const std::string& path);
        // A link is judged by what it leads to: the one to a regular file parses, while those to a
        // device or to nothing do not. Making a real device node needs privileges, so a link to
        // /dev/zero is used; read as a document, it would never end.
        bool parses;
    } cases[] = {
        {"folder", [](const qvtest::ScratchTree&, const std::string& p) { ::mkdir(p.c_str(), 0755); }, false},
        {"FIFO", [](const qvtest::ScratchTree&, const std::string& p) { ::mkfifo(p.c_str(), 0644); }, false},
        {"device", [](const qvtest::ScratchTree&, const std::string& p) { ::symlink("/dev/zero", p.c_str()); }, false},
        {"dangling link",
         [](const qvtest::ScratchTree& t, const std::string& p) {
             ::symlink(t.path("config/nothing.xml").c_str(), p.c_str());
         },
         false},
        {"link to a regular file",
         [](const qvtest::ScratchTree& t, const std::string& p) {
             ::symlink(t.path("config/good.xml").c_str(), p.c_str());
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The next two calls clear what the previous round planted under this name: rmdir removes
        // a folder, unlink a FIFO or a link. The one that does not fit simply fails, as both do in
        // the first round, so their results are ignored.
        const std::string path = tree().path("config/planted.xml");
        ::rmdir(path.c_str());
        ::unlink(path.c_str());
        c.plant(tree(), path);
        qv_errs errs;
        // A FIFO would block in its open: wall time, with a generous bound.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(parse("config/planted.xml", errs), c.parses);
        // A wait inside open uses no processor time, so std::clock, which the document type test
        // relies on, would not show it.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0 * kSlowdown);
        if (!c.parses) {
            EXPECT_EQ(errs.getNumberOfErrors(), 1);
            EXPECT_EQ(errs.getErrorString(1),
                      "XML library failure with error: : line 0, col 0 - unable to open primary "
                      "document entity '" +
                          path + "'");
        }
    }
}

// The same document is parsed twice, with the schema present and then removed. The first pass
// proves the document sound, so the second failure can only come from the absent schema. A missing
// grammar must not turn into parsing without validation.
TEST_F(XmlSchema, WithoutTheSchemaFileNothingValidates) {
    tree().write("config/opts.xml", securityDoc("security_options", "<qvs:options/>"));
    qv_errs errs;
    qv_XMLHelper xml(&errs);
    ASSERT_TRUE(xml.parseFile("../config/opts.xml", quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION))
        << errs.getLastErrorString();
    ::unlink(tree().path("config/vornix_security_1_0.xsd").c_str());
    // A new list and helper, so that nothing held by the first pair can influence the second
    // parse.
    qv_errs errs2;
    qv_XMLHelper xml2(&errs2);
    EXPECT_FALSE(xml2.parseFile("../config/opts.xml", quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION));
    EXPECT_TRUE(holdsErrorCode(errs2, 2049));
}

// With no location passed in, the grammar named in the document's own xsi:schemaLocation is
// applied, and the value "x" for logLevel breaks it. A document that names no grammar at all is
// accepted without validation, so a caller that depends on the schema has to pass its location.
TEST_F(XmlSchema, AutomaticValidationUsesTheDocumentsOwnSchemaLocation) {
    tree().write("config/opts.xml",
                 securityDoc("security_options", "<qvs:options><qvs:logLevel> x</qvs:logLevel></qvs:options>"));
    qv_errs errs;
    qv_XMLHelper xml(&errs);
    EXPECT_FALSE(xml.parseFile("../config/opts.xml"));
    EXPECT_TRUE(holdsErrorCode(errs, 2049));

    tree().write("config/nogrammar.xml", "<free><x>1</x></free>");
    // A second list is needed: errs already holds 2049, and a helper built on a list with errors
    // refuses to parse.
    qv_errs errs2;
    qv_XMLHelper xml2(&errs2);
    EXPECT_TRUE(xml2.parseFile("../config/nogrammar.xml"));
}

// Every value the writers produce validates and reads back as it was stored:
// text elements keep their white space, numbers and flags lose the blank.
TEST_F(XmlSchema, WrittenValuesValidateAndReadBackUnchanged) {
    // The blanks in front test that the reader removes the writer's one and no more, so " leading"
    // must not come back as "leading". The markup characters test escaping, and the accented
    // letters test the encoding on the way out and in.
    const std::vector<std::string> texts = {
        "", "plain", " leading", "trailing ", "a  b", "line\nbreak\ttab", "<&>\"'", "Grüße – ünïcode", "  ",
    };
    {
        qv_errs errs;
        qv_XMLHelper xml(&errs);
        qv_XMLElement root = xml.createRootSchema("security_session", quelto_varnhal::SECURITY_XML_NAMESPACE, "qvs",
                                                  quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION, "1", "0");
        qv_XMLElement data = xml.createChild(root, "qvs:session_data");
        qv_XMLElement name = xml.createChild(data, "qvs:userName");
        xml.setValueString(name, "  spaced  name ");
        qv_XMLElement custom = xml.createChild(data, "qvs:custom_parameters");
        // Each text gets its own param, so its position in the file equals its index in texts; the
        // read-back loop below pairs the two by that index.
        for (const std::string& t : texts) {
            qv_XMLElement param = xml.createChild(custom, "qvs:param");
            qv_XMLElement n = xml.createChild(param, "qvs:paramName");
            xml.setValueString(n, "p");
            qv_XMLElement v = xml.createChild(param, "qvs:paramValue");
            xml.setValueString(v, t);
        }
        xml.createChild(data, "qvs:permitted_tasks");
        ASSERT_TRUE(xml.writeFile("../sessions/abc")) << errs.getLastErrorString();

        // The same helper goes on to a second document. This is possible at this point because the
        // session file has already been written.
        qv_XMLElement users = xml.createRootSchema("security_users", quelto_varnhal::SECURITY_XML_NAMESPACE, "qvs",
                                                   quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION, "1", "0");
        qv_XMLElement last = xml.createChild(users, "qvs:last_userID");
        // The smallest int has to be spelled as a difference: 2147483648 alone does not fit an
        // int, so the literal with a minus sign would have a wider type.
        xml.setValueInt(last, -2147483647 - 1);
        qv_XMLElement all = xml.createChild(users, "qvs:all_users");
        qv_XMLElement user = xml.createChild(all, "qvs:user_data");
        struct {
            const char* element;
            int kind;  // 0 int, 1 text, 2 time, 3 flag
        } fields[] = {
            {"qvs:userID", 0},         {"qvs:userName", 1},     {"qvs:fullName", 1},       {"qvs:encryptedPassword", 1},
            {"qvs:passwordExpiry", 2}, {"qvs:emailAddress", 1}, {"qvs:accountEnabled", 3}, {"qvs:userType", 0}};
        for (const auto& f : fields) {
            // The element names and kinds come from the table above, and each kind gets one
            // extreme or awkward value, so a single record exercises all four setters against the
            // schema.
            qv_XMLElement e = xml.createChild(user, f.element);
            if (f.kind == 0) xml.setValueInt(e, 2147483647);
            if (f.kind == 1) xml.setValueString(e, " x  y ");
            if (f.kind == 2) xml.setValueTime(e, -9223372036854775807L);
            if (f.kind == 3) xml.setValueBool(e, true);
        }
        ASSERT_TRUE(xml.writeFile("../config/user.xml")) << errs.getLastErrorString();
    }
    qv_errs errs;
    qv_XMLHelper xml(&errs);
    ASSERT_TRUE(xml.parseFile("../sessions/abc", quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION))
        << errs.getLastErrorString();
    qv_XMLElement root = xml.getRoot();
    // The search starts at the root although userName lies deeper, as getChild looks at any depth.
    // The tag has to include the prefix, since names are matched as they are written.
    qv_XMLElement name = xml.getChild(root, "qvs:userName", 0);
    EXPECT_EQ(xml.getValueString(name), "  spaced  name ");
    // Fatal on a mismatch, because with a missing element the loop below would compare texts
    // against the wrong entries or ask past the end.
    ASSERT_EQ(xml.getChildrenNumber(root, "qvs:paramValue"), static_cast<int>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) {
        qv_XMLElement v = xml.getChild(root, "qvs:paramValue", static_cast<int>(i));
        EXPECT_EQ(xml.getValueString(v), texts[i]) << i;
    }

    // Parsing again with the same helper replaces the session document, so root is fetched anew
    // before it is used; the old handle belonged to the previous document.
    ASSERT_TRUE(xml.parseFile("../config/user.xml", quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION))
        << errs.getLastErrorString();
    root = xml.getRoot();
    qv_XMLElement e = xml.getChild(root, "qvs:last_userID", 0);
    EXPECT_EQ(xml.getValueInt(e), -2147483647 - 1);
    e = xml.getChild(root, "qvs:userID", 0);
    EXPECT_EQ(xml.getValueInt(e), 2147483647);
    e = xml.getChild(root, "qvs:fullName", 0);
    EXPECT_EQ(xml.getValueString(e), " x  y ");
    e = xml.getChild(root, "qvs:passwordExpiry", 0);
    EXPECT_EQ(xml.getValueTime(e), -9223372036854775807L);
    e = xml.getChild(root, "qvs:accountEnabled", 0);
    // This works because validation strips the blank in front of a flag. Read without a grammar, "
    // true" counts as false.
    EXPECT_TRUE(xml.getValueBool(e));
    EXPECT_TRUE(xml.isValid());
}

// The outer helper stays alive while an inner one is created, used and destroyed, and the rounds
// repeat this after both are gone. It guards the process-wide state of Xerces-C: ending one helper
// must not pull the library away from another, and a later one must be able to start again.
TEST(XmlLifecycle, HelpersNestAndFollowEachOther) {
    for (int round = 0; round < 3; ++round) {
        qv_errs outerErrs;
        qv_XMLHelper outer(&outerErrs);
        Doc inner("<r><v>1</v></r>");
        qv_XMLElement v = inner.v();
        EXPECT_EQ(inner.xml.getValueInt(v), 1);
        EXPECT_TRUE(outer.isValid());
    }
}

// A helper shares the state of the list it is given. One earlier error is enough to make even a
// sound document fail to parse, so a caller has to start with an empty list or one that has been
// cleared.
TEST(XmlLifecycle, InvalidCallersListMakesTheHelperInvalid) {
    qv_errs errs;
    errs.setError(2049, "earlier failure");
    qv_XMLHelper xml(&errs);
    const std::string text = "<r/>";
    EXPECT_FALSE(xml.parseBuffer("b", text.data(), static_cast<int>(text.size())));
    EXPECT_FALSE(xml.isValid());
}

// The integer readers at the edges: getValueInt and getFieldInt saturate to
// an int; getValueTime and getFieldTime read a long as a stream extracts it,
// so a value beyond a long is no number (0, or the field's default with
// 2053). Both take leading white space and a sign, stop at the first other
// character, and read no real or hexadecimal form.
// Reals take every form the C library's strtod takes in the C locale
// (infinities, NaN, hexadecimal reals, values beyond a double read as
// infinite), and are written in the C form, whatever the caller's locale.
TEST(XmlValues, RealsInEveryStrtodFormAndInTheCForm) {
    // Copied into a string because the pointer that setlocale returns may be overwritten by the
    // next setlocale call.
    const std::string previous = setlocale(LC_ALL, nullptr);
    // German writes a decimal comma, so a reader that followed the locale would take "1,5" as 1.5
    // where 1.0 is expected, and would stop "2.5" at 2. If the locale is not installed, the call
    // returns null and changes nothing, and the checks still run.
    const bool german = setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    struct Case {
        const char* text;
        double value;
        bool fieldRead;  // getFieldDouble converts (else the default -1 and 2053)
    } cases[] = {
        {"2.5", 2.5, true},           {" -0x1p3", -8.0, true},
        {"inf", HUGE_VAL, true},      {"-Infinity", -HUGE_VAL, true},
        {"1e999", HUGE_VAL, true},    {"1,5", 1.0, true},
        {"4.9e-324", 4.9e-324, true}, {"1e-999", 0.0, true},
        {"x1", 0.0, false},           {".", 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The same text is placed in an element and in an attribute, so one row covers both the
        // value reader and the field reader.
        Doc doc("<r><v>" + std::string(c.text) + "</v><t><rec a=\"" + c.text + "\"/></t></r>");
        qv_XMLElement v = doc.v();
        EXPECT_EQ(doc.xml.getValueDouble(v), c.value);
        qv_XMLElement table = doc.xml.getTable(doc.root, "t");
        qv_XMLRecordset set = doc.xml.getRecordset(table);
        ASSERT_FALSE(doc.xml.endRecord(set));
        qv_XMLElement rec = doc.xml.currRecord(set);
        // The two readers differ on text without a number, such as "x1" or ".": the value reader
        // answers 0 in silence, the field reader returns the default and records 2053. No row
        // expects -1, so the default cannot be mistaken for a value read.
        EXPECT_EQ(doc.xml.getFieldDouble(rec, "a", true, -1.0), c.fieldRead ? c.value : -1.0);
        EXPECT_EQ(doc.errs.getNumberOfErrors(), c.fieldRead ? 0 : 1);
    }
    // Kept out of the table because NaN compares unequal to everything, itself included, so
    // EXPECT_EQ could not pass.
    Doc nan(valueDoc("nan(1)"));
    qv_XMLElement nanValue = nan.v();
    EXPECT_TRUE(std::isnan(nan.xml.getValueDouble(nanValue)));

    Doc written("<r/>");
    qv_XMLElement real = written.xml.createChild(written.root, "real");
    written.xml.setValueDouble(real, -1234.5);
    // An element value shows six decimals, while the field written below shows seven. Both use a
    // point even under the German locale.
    EXPECT_EQ(written.xml.getValueString(real), "-1234.500000");
    qv_XMLElement integer = written.xml.createChild(written.root, "integer");
    written.xml.setValueInt(integer, -2147483647 - 1);
    EXPECT_EQ(written.xml.getValueString(integer), "-2147483648");
    qv_XMLElement table = written.xml.createTable(written.root, "t");
    qv_XMLElement rec = written.xml.appendRecord(table, "rec");
    written.xml.setFieldDouble(rec, "a", 0.25, true);
    EXPECT_EQ(written.xml.getFieldString(rec, "a", true, ""), "0.2500000");
    // Restored before the skip, because GTEST_SKIP returns from the function and later tests in
    // this process would otherwise run under the German locale.
    setlocale(LC_ALL, previous.c_str());
    if (!german) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed: read and written in the C locale only";
}

// A conversion counts as done once one digit is read. "0x10" yields 0 and stops at the x, so it is
// a valid 0, whereas ".5" and "- 5" have no digit in front and fail. One above the largest long,
// 9223372036854775808, still saturates for an int but is no number for a long.
TEST(XmlValues, IntegerReadersAtTheEdges) {
    struct Case {
        const char* text;
        int asInt;           // getValueInt
        long asTime;         // getValueTime
        bool fieldIntRead;   // getFieldInt converts (else default 55 and 2053)
        bool fieldTimeRead;  // getFieldTime converts (else default 55 and 2053)
    } cases[] = {
        {"+5", 5, 5, true, true},
        {"\t\n 7 ", 7, 7, true, true},
        {"1e3", 1, 1, true, true},
        {".5", 0, 0, false, false},
        {"- 5", 0, 0, false, false},
        {"+-5", 0, 0, false, false},
        {"   ", 0, 0, false, false},
        {"0x10", 0, 0, true, true},
        {"2147483648", 2147483647, 2147483648L, true, true},
        {"-2147483649", -2147483647 - 1, -2147483649L, true, true},
        {"9223372036854775807", 2147483647, LONG_MAX, true, true},
        {"-9223372036854775808", -2147483647 - 1, LONG_MIN, true, true},
        {"9223372036854775808", 2147483647, 0, true, false},
        {"-9223372036854775809x", -2147483647 - 1, 0, true, false},
        {"00000000000000000000000042", 42, 42, true, true},
    };
    for (const Case& c : cases) {
        // The quotes make rows that consist of blanks visible in a failure message.
        SCOPED_TRACE(std::string("'") + c.text + "'");
        // In the attribute, the parser turns the tab and line break of "\t\n 7 " into blanks, as
        // XML requires, while the element keeps them. The number is 7 both ways, since all of
        // these are leading white space.
        Doc doc("<r><v>" + std::string(c.text) + "</v><t><rec a=\"" + c.text + "\"/></t></r>");
        qv_XMLElement v = doc.v();
        EXPECT_EQ(doc.xml.getValueInt(v), c.asInt);
        EXPECT_EQ(doc.xml.getValueTime(v), c.asTime);

        qv_XMLElement table = doc.xml.getTable(doc.root, "t");
        qv_XMLRecordset set = doc.xml.getRecordset(table);
        ASSERT_FALSE(doc.xml.endRecord(set));
        qv_XMLElement rec = doc.xml.currRecord(set);
        EXPECT_EQ(doc.xml.getFieldInt(rec, "a", true, 55), c.fieldIntRead ? c.asInt : 55);
        // The two value readers above ran on the same list, so a count of 0 also shows that they
        // report nothing for text they cannot read.
        EXPECT_EQ(doc.errs.getNumberOfErrors(), c.fieldIntRead ? 0 : 1);
        if (!c.fieldIntRead) {
            EXPECT_EQ(doc.errs.getLastError(), 2053);
        }
        // Cleared so that the next count covers getFieldTime alone. The rows around 2^63 need this
        // least, but for ".5" both field readers fail and the count would otherwise be 2.
        doc.errs.clearAllErrors();
        EXPECT_EQ(doc.xml.getFieldTime(rec, "a", true, 55), c.fieldTimeRead ? c.asTime : 55);
        EXPECT_EQ(doc.errs.getNumberOfErrors(), c.fieldTimeRead ? 0 : 1);
        if (!c.fieldTimeRead) {
            EXPECT_EQ(doc.errs.getLastError(), 2053);
        }
        doc.errs.clearAllErrors();
    }
}
