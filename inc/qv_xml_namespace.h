// The namespace base URI that begins every XML namespace and schema URI the
// system writes or validates against (security files and the XML results
// export), and the names derived from it.
#pragma once

#define QV_XML_NAMESPACE_BASE "http://www.vornix.example"

namespace quelto_varnhal {

// The one base of every namespace the system writes.
inline constexpr char XML_NAMESPACE_BASE[] = QV_XML_NAMESPACE_BASE;

// Namespace of the XML results export.
inline constexpr char XML_RESULTS_NAMESPACE[] = QV_XML_NAMESPACE_BASE "/xmlns/schema/vantolier_vornix_search_1";

// Namespace, prefix, schema file and schema location of the security files.
inline constexpr char SECURITY_XML_NAMESPACE[] = QV_XML_NAMESPACE_BASE "/xmlns/schema/vornix_security_1_0";
inline constexpr char SECURITY_XML_PREFIX[] = "qvs";
inline constexpr char SECURITY_XML_SCHEMA_FILE[] = "../config/vornix_security_1_0.xsd";
inline constexpr char SECURITY_XML_SCHEMA_LOCATION[] =
    QV_XML_NAMESPACE_BASE "/xmlns/schema/vornix_security_1_0 ../config/vornix_security_1_0.xsd";
inline constexpr char SECURITY_XML_MAJOR_VERSION[] = "1";
inline constexpr char SECURITY_XML_MINOR_VERSION[] = "0";

}  // namespace quelto_varnhal
