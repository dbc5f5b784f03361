// The XML library's start-up and the security schema's grammar: started and
// parsed once per process, the grammar parsed again when the schema file
// changes, and a failed schema load never cached.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "qv_XMLHelper.h"
#include "qv_errs.h"
#include "qv_xml_namespace.h"
#include "scratch_tree.h"
#include "security_test_support.h"

using kelvrida_internal::qv_XMLHelper;
using quelto_varnhal::qv_errs;

namespace {

// A schema of the security namespace whose options element has no content.
std::string schemaWithEmptyOptions() {
    return std::string(
               "<?xml version=\"1.0\"?>\n"
               "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"") +
           quelto_varnhal::SECURITY_XML_NAMESPACE +
           "\" elementFormDefault=\"qualified\">\n"
           "  <xs:element name=\"security_options\"><xs:complexType>\n"
           "    <xs:attribute name=\"majorVersion\"/><xs:attribute name=\"minorVersion\"/>\n"
           "  </xs:complexType></xs:element>\n"
           "</xs:schema>\n";
}

class XmlStartupTest : public qvtest::ScratchTreeTest {
protected:
    bool parse(const std::string& rel, bool externalSchema, qv_errs& errs) {
        qv_XMLHelper xml(&errs);
        const std::string name = "../" + rel;
        return externalSchema ? xml.parseFile(name.c_str(), quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION)
                              : xml.parseFile(name.c_str());
    }
};

// One process sees each state of the schema file in turn, for both kinds of
// validation: a parse always follows the file as it is now.
TEST_F(XmlStartupTest, EachParseFollowsTheSchemaFileAsItIsNow) {
    tree().write("config/opts.xml", qvtest::securityDocument("security_options", "<qvs:options/>"));
    const std::string schema = "config/vornix_security_1_0.xsd";
    struct Step {
        const char* what;
        int schemaState;  // 0: none, 1: the installation's, 2: one without options, 3: not a schema
        bool valid;
    } steps[] = {
        {"no schema yet", 0, false},
        {"schema installed", 1, true},
        {"again, from the cached grammar", 1, true},
        {"schema replaced by a stricter one", 2, false},
        {"schema broken", 3, false},
        {"schema installed again", 1, true},
        {"schema removed", 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ::unlink(tree().path(schema).c_str());
        if (step.schemaState == 1) qvtest::installSecuritySchema(tree());
        if (step.schemaState == 2) tree().write(schema, schemaWithEmptyOptions());
        if (step.schemaState == 3) tree().write(schema, "<xs:schema");
        for (bool external : {true, false}) {
            // A document's own schema location that names no file is only a
            // warning of the library: that case is not the cache's.
            if (!external && step.schemaState == 0) continue;
            qv_errs errs;
            EXPECT_EQ(parse("config/opts.xml", external, errs), step.valid)
                << (external ? "external schema location: " : "own schema location: ") << errs.getLastErrorString();
            EXPECT_EQ(errs.getNumberOfErrors() == 0, step.valid);
        }
    }
}

// Helpers that overlap, follow each other and outlive one another share the
// one start of the library.
TEST_F(XmlStartupTest, HelpersShareOneStartOfTheLibrary) {
    qvtest::installSecuritySchema(tree());
    tree().write("config/opts.xml", qvtest::securityDocument("security_options", "<qvs:options/>"));
    qv_errs firstErrs;
    qv_XMLHelper* first = new qv_XMLHelper(&firstErrs);
    ASSERT_TRUE(first->parseFile("../config/opts.xml", quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION));
    qv_errs secondErrs;
    qv_XMLHelper second(&secondErrs);
    delete first;  // the older helper goes first
    EXPECT_TRUE(second.parseFile("../config/opts.xml", quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION))
        << secondErrs.getLastErrorString();
    EXPECT_FALSE(second.getRoot().IsEmpty());
    EXPECT_TRUE(second.isValid());
}

// Nothing stops the library on its own; the program may stop it once no
// helper is alive, and the next helper starts it again with the schema
// grammar loaded anew.
TEST_F(XmlStartupTest, ProgramStopsTheLibraryOnlyWhenNoHelperIsAlive) {
    qvtest::installSecuritySchema(tree());
    tree().write("config/opts.xml", qvtest::securityDocument("security_options", "<qvs:options/>"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            qv_errs errs;
            qv_XMLHelper alive(&errs);
            ASSERT_TRUE(alive.parseFile("../config/opts.xml", quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION))
                << errs.getLastErrorString();
            EXPECT_FALSE(qv_XMLHelper::stopLibrary());
            EXPECT_FALSE(alive.getRoot().IsEmpty());  // the helper's document is still there
        }
        EXPECT_TRUE(qv_XMLHelper::stopLibrary());
        EXPECT_TRUE(qv_XMLHelper::stopLibrary());  // already stopped
    }
    qv_errs errs;
    EXPECT_TRUE(parse("config/opts.xml", true, errs)) << errs.getLastErrorString();
}

}  // namespace
