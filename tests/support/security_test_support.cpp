// Security store support for tests: the schema in a scratch tree and
// hand-written security documents (see security_test_support.h).
#include "security_test_support.h"

#include "qv_xml_namespace.h"

namespace qvtest {

namespace {
const char kSchemaInSource[] = QV_SOURCE_DIR "/security/schema/vornix_security_1_0.xsd";
const char kSchemaInTree[] = "config/vornix_security_1_0.xsd";
}  // namespace

void installSecuritySchema(const ScratchTree& tree) {
    const std::string schema = readFile(kSchemaInSource);
    // The assertion returns from this helper only. The calling test is marked failed but runs on
    // unless it checks for fatal failures itself.
    ASSERT_FALSE(schema.empty()) << "security schema missing: " << kSchemaInSource;
    tree.write(kSchemaInTree, schema);
}

// The body is inserted as it stands, without escaping, so it must already be well-formed XML. It
// may use the qvs and xsi prefixes, which the root element declares.
std::string securityDocument(const std::string& rootName, const std::string& body) {
    const std::string ns = quelto_varnhal::SECURITY_XML_NAMESPACE;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvs:" + rootName +
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:schemaLocation=\"" +
           quelto_varnhal::SECURITY_XML_SCHEMA_LOCATION + "\" xmlns:qvs=\"" + ns +
           "\" majorVersion=\"1\" minorVersion=\"0\">" + body + "</qvs:" + rootName + ">\n";
}

}  // namespace qvtest
