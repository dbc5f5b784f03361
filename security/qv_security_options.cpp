// The security options and their file "../config/security_options.xml".
#include "qv_security_options.h"

#include "qv_XMLHelper.h"
#include "qv_error_codes.h"
#include "qv_fileutilities.h"
#include "qv_xml_namespace.h"

using kelvrida_internal::qv_XMLElement;
using kelvrida_internal::qv_XMLHelper;

namespace quelto_varnhal {

// Keeps the security options in memory and mirrors them in an XML file. The constructor sets
// defaults and then lays the values found in the file over them, while the setters, except the one
// for the log file name, write the complete file again after a change. One table with an element
// name, a write function and a read function for each option drives both saving and loading, so
// the two cannot drift apart in names. The path is relative, so the file that is used depends on
// the working directory of the process.
const std::string qv_security_options::filename_ = "../config/security_options.xml";

namespace {

// Both limits are themselves allowed values for setSessionTimeout.
const long kMinSessionTimeout = 60;
const long kMaxSessionTimeout = 31449600;
// The two users of this range differ: setLoggingLevel ignores a level outside it, while reading
// the file moves such a level to the nearer end.
const int kMinLoggingLevel = 1;
const int kMaxLoggingLevel = 6;

const char kRootName[] = "security_options";
const char kOptions[] = "qvs:options";

const char kDefaultPalmetaAppServerURL[] = "http://localhost:8080/dunel";

}  // namespace

// One row of the option table. The members are plain function pointers, which works because the
// lambdas in the table capture nothing and get the options object as a parameter.
struct qv_security_options::OptionField {
    const char* name;
    void (*write)(qv_XMLHelper& xml, qv_XMLElement& element, const qv_security_options& o);
    void (*read)(qv_XMLHelper& xml, qv_XMLElement& element, qv_security_options& o);
    // Null for an element that is always written; otherwise the element is
    // written only while this answers true.
    bool (*present)(const qv_security_options& o);
};

// The option elements, in the order in which the file holds them.
const qv_security_options::OptionField* qv_security_options::_optionFields(int& count) {
    using X = qv_XMLHelper;
    using E = qv_XMLElement;
    using O = qv_security_options;
    // Built once, on the first call, and shared by all objects, so the rows must not hold anything
    // about a single object. A new option needs one row here, and its place decides where the
    // element stands in the file. The lambdas may reach the private fields because they are
    // written inside a member function.
    static const OptionField fields[] = {
        {"qvs:securityEnabled", [](X& x, E& e, const O& o) { x.setValueBool(e, o.securityEnabled_); },
         [](X& x, E& e, O& o) { o.securityEnabled_ = x.getValueBool(e); }, nullptr},
        {"qvs:sessionTimeout", [](X& x, E& e, const O& o) { x.setValueTime(e, o.sessionTimeout_); },
         [](X& x, E& e, O& o) { o.sessionTimeout_ = x.getValueTime(e); }, nullptr},
        {"qvs:defaultPasswordExpiryTime",
         [](X& x, E& e, const O& o) { x.setValueTime(e, o.defaultPasswordExpiryTime_); },
         [](X& x, E& e, O& o) { o.defaultPasswordExpiryTime_ = x.getValueTime(e); }, nullptr},
        {"qvs:minimumPasswordLength",
         [](X& x, E& e, const O& o) { x.setValueInt(e, static_cast<int>(o.minimumPasswordLength_)); },
         [](X& x, E& e, O& o) { o.minimumPasswordLength_ = static_cast<unsigned int>(x.getValueInt(e)); }, nullptr},
        {"qvs:useSessionCookies", [](X& x, E& e, const O& o) { x.setValueBool(e, o.useSessionCookies_); },
         [](X& x, E& e, O& o) { o.useSessionCookies_ = x.getValueBool(e); }, nullptr},
        {"qvs:verifySessionIPAddress", [](X& x, E& e, const O& o) { x.setValueBool(e, o.verifySessionIPAddress_); },
         [](X& x, E& e, O& o) { o.verifySessionIPAddress_ = x.getValueBool(e); }, nullptr},
        {"qvs:palmetaAppServerURL", [](X& x, E& e, const O& o) { x.setValueString(e, o.palmetaAppServerURL_); },
         [](X& x, E& e, O& o) { o.palmetaAppServerURL_ = x.getValueString(e); }, nullptr},
        {"qvs:palmetaDatabaseName", [](X& x, E& e, const O& o) { x.setValueString(e, o.palmetaDatabaseName_); },
         [](X& x, E& e, O& o) { o.palmetaDatabaseName_ = x.getValueString(e); }, nullptr},
        {"qvs:palmetaOracleServerName", [](X& x, E& e, const O& o) { x.setValueString(e, o.palmetaOracleServerName_); },
         [](X& x, E& e, O& o) { o.palmetaOracleServerName_ = x.getValueString(e); }, nullptr},
        // The service account of the Palmeta user list: optional, and left
        // out of the file while empty.
        {"qvs:palmetaServiceAccount", [](X& x, E& e, const O& o) { x.setValueString(e, o.palmetaServiceAccount_); },
         [](X& x, E& e, O& o) { o.palmetaServiceAccount_ = x.getValueString(e); },
         [](const O& o) { return !o.palmetaServiceAccount_.empty(); }},
        {"qvs:palmetaServicePassword", [](X& x, E& e, const O& o) { x.setValueString(e, o.palmetaServicePassword_); },
         [](X& x, E& e, O& o) { o.palmetaServicePassword_ = x.getValueString(e); },
         [](const O& o) { return !o.palmetaServicePassword_.empty(); }},
        {"qvs:logLevel", [](X& x, E& e, const O& o) { x.setValueInt(e, static_cast<int>(o.loggingLevel_)); },
         [](X& x, E& e, O& o) {
             // A level outside the known range is clamped into it.
             int level = x.getValueInt(e);
             // For example, 0 becomes 1 and 9 becomes 6, so a file with an odd level still gives a
             // usable one.
             if (level < kMinLoggingLevel) level = kMinLoggingLevel;
             if (level > kMaxLoggingLevel) level = kMaxLoggingLevel;
             // The cast comes after the clamping, so the enumeration never receives a number
             // outside 1 to 6 from the file.
             o.loggingLevel_ = static_cast<qv_errs::msg_sev>(level);
         },
         nullptr},
        {"qvs:logFileName", [](X& x, E& e, const O& o) { x.setValueString(e, o.logFileName_); },
         [](X& x, E& e, O& o) { o.logFileName_ = x.getValueString(e); }, nullptr},
    };
    // Derived from the array itself, so a row added or removed above needs no change here.
    count = static_cast<int>(sizeof fields / sizeof fields[0]);
    return fields;
}

// The defaults must be in place before the file is read, because an option missing from the file
// keeps its default. The service account and its password have no entry here and start empty.
qv_security_options::qv_security_options()
    : securityEnabled_(false),
      sessionTimeout_(21600),
      defaultPasswordExpiryTime_(365),
      minimumPasswordLength_(5),
      useSessionCookies_(false),
      verifySessionIPAddress_(false),
      loggingLevel_(qv_errs::MSG_INFO),
      logFileName_("../logs/security.log"),
      palmetaAppServerURL_(kDefaultPalmetaAppServerURL),
      palmetaDatabaseName_("palmeta"),
      palmetaOracleServerName_("palmeta") {
    // The result is not needed: without a file, or with one that cannot be parsed, the defaults
    // stay in force. Nothing is written here, so constructing the object does not create the file.
    loadFromFile();
}

qv_security_options::~qv_security_options() = default;

// Like the other saving setters, this changes the memory first and then writes all options. If the
// write fails, saveToFile reports it through the error handler and the new value stays in memory.
void qv_security_options::setSecurityEnabled(bool value) {
    securityEnabled_ = value;
    saveToFile();
}

// A value outside the range is ignored without a message and without a write: 59 changes nothing,
// 60 is stored.
void qv_security_options::setSessionTimeout(long value) {
    if (value < kMinSessionTimeout || value > kMaxSessionTimeout) return;
    sessionTimeout_ = value;
    saveToFile();
}

void qv_security_options::setDefaultPasswordExpiryTime(long value) {
    defaultPasswordExpiryTime_ = value;
    saveToFile();
}

void qv_security_options::setMinimumPasswordLength(unsigned int value) {
    minimumPasswordLength_ = value;
    saveToFile();
}

void qv_security_options::setUseSessionCookies(bool value) {
    useSessionCookies_ = value;
    saveToFile();
}

void qv_security_options::setVerifySessionIPAddress(bool value) {
    verifySessionIPAddress_ = value;
    saveToFile();
}

// Levels such as 0 or 7 leave both the held level and the file as they are.
void qv_security_options::setLoggingLevel(qv_errs::msg_sev value) {
    const int level = static_cast<int>(value);
    if (level < kMinLoggingLevel || level > kMaxLoggingLevel) return;
    loggingLevel_ = value;
    saveToFile();
}

void qv_security_options::setPalmetaAppServerURL(std::string value) {
    palmetaAppServerURL_ = std::move(value);
    saveToFile();
}

void qv_security_options::setPalmetaDatabaseName(std::string value) {
    palmetaDatabaseName_ = std::move(value);
    saveToFile();
}

void qv_security_options::setPalmetaOracleServerName(std::string value) {
    palmetaOracleServerName_ = std::move(value);
    saveToFile();
}

// Storing an empty text makes the next save leave the element out, through the row's present
// function. The same holds for the service password.
void qv_security_options::setPalmetaServiceAccount(std::string value) {
    palmetaServiceAccount_ = std::move(value);
    saveToFile();
}

void qv_security_options::setPalmetaServicePassword(std::string value) {
    palmetaServicePassword_ = std::move(value);
    saveToFile();
}

// Changes the memory only; the name reaches the file with the next successful save, for example
// one started by another setter.
void qv_security_options::setLogFileName(std::string value) { logFileName_ = std::move(value); }

// Builds a new document from the fields in memory and replaces the file's contents with it, so
// anything in the old file that is not in the option table is not carried over.
bool qv_security_options::saveToFile() {
    qv_XMLHelper xml(getErrorHandler());
    qv_XMLElement root =
        xml.createRootSchema(kRootName, SECURITY_XML_NAMESPACE, SECURITY_XML_PREFIX, SECURITY_XML_SCHEMA_LOCATION,
                             SECURITY_XML_MAJOR_VERSION, SECURITY_XML_MINOR_VERSION);
    if (!xml.isValid() || root.IsEmpty()) {
        getErrorHandler()->setError(kErrSecuritySaveFailed);
        return false;
    }
    // The options sit in this element below the root, which is where loadFromFile looks for them.
    qv_XMLElement options = xml.createChild(root, kOptions);
    int count = 0;
    const OptionField* fields = _optionFields(count);
    for (int i = 0; i < count; ++i) {
        // A null present function means that the option is always written. The test comes before
        // createChild, so an option that is left out does not leave an empty element behind.
        if (fields[i].present && !fields[i].present(*this)) continue;
        qv_XMLElement element = xml.createChild(options, fields[i].name);
        fields[i].write(xml, element, *this);
    }
    if (!xml.writeFile(filename_.c_str())) {
        getErrorHandler()->setError(kErrSecuritySaveFailed);
        return false;
    }
    return true;
}

// Fields are overwritten in place, and a missing file counts as success with all values unchanged.
// The file is parsed against the schema location before any field is read, so a parse failure also
// leaves the values alone.
bool qv_security_options::loadFromFile() {
    if (!qv_fileutilities::doesFileExist(filename_.c_str())) return true;
    qv_XMLHelper xml(getErrorHandler());
    if (!xml.parseFile(filename_.c_str(), SECURITY_XML_SCHEMA_LOCATION)) {
        getErrorHandler()->setError(kErrSecurityLoadFailed);
        return false;
    }
    qv_XMLElement root = xml.getRoot();
    qv_XMLElement options = xml.getChild(root, kOptions, 0);
    // Without the options element there is nothing to read, and the fields keep their values.
    if (options.IsEmpty()) return false;
    int count = 0;
    const OptionField* fields = _optionFields(count);
    for (int i = 0; i < count; ++i) {
        // The schema lets an option be left out: it then keeps the value held
        // before, without a message.
        if (!xml.isChildElement(options, fields[i].name, 0)) continue;
        qv_XMLElement element = xml.getChild(options, fields[i].name, 0);
        fields[i].read(xml, element, *this);
    }
    // Validity is asked once, after all rows. A false result here does not bring back the earlier
    // values of fields that were already read.
    return xml.isValid();
}

}  // namespace quelto_varnhal
