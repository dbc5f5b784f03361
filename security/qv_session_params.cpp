// The parameter store of a session and its session file.
#include "qv_session.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>
#include <utility>

#include "numbers.h"
#include "qv_XMLHelper.h"
#include "qv_error_codes.h"
#include "qv_xml_namespace.h"
#include "session_id.h"

const std::string SZ_USER_ID = "_UserID";
const std::string SZ_USER_NAME = "_UserName";
const std::string SZ_FULL_USER_NAME = "_FullUserName";
const std::string SZ_EMAIL_ADDRESS = "_EmailAddress";
const std::string SZ_SECURITY_ENABLED = "_SecurityEnabled";
const std::string SZ_LAST_ACCESSED = "_LastAccessed";
const std::string SZ_TIMEOUT = "_Timeout";
const std::string SZ_USER_TYPE = "_UserType";
const std::string SZ_IP_ADDRESS = "_IPAddress";
const std::string SZ_VERIFY_IP_ADDRESS = "_VerifyIPAddress";
const std::string SZ_PERMITTED_TASKS = "_PermittedTasks";
const std::string SZ_SESSION_DIRECTORY = "../sessions/";

namespace quelto_varnhal {

namespace {

// The parameters with an element of their own, in the order of the file.
struct NamedElement {
    const std::string* parameter;
    const char* element;
};
const NamedElement kNamedElements[] = {
    {&SZ_EMAIL_ADDRESS, "qvs:emailAddress"},
    {&SZ_FULL_USER_NAME, "qvs:fullUserName"},
    {&SZ_IP_ADDRESS, "qvs:ipAddress"},
    {&SZ_LAST_ACCESSED, "qvs:lastAccessed"},
    {&SZ_SECURITY_ENABLED, "qvs:securityEnabled"},
    {&SZ_TIMEOUT, "qvs:timeout"},
    {&SZ_USER_ID, "qvs:userID"},
    {&SZ_USER_NAME, "qvs:userName"},
    {&SZ_USER_TYPE, "qvs:userType"},
    {&SZ_VERIFY_IP_ADDRESS, "qvs:verifyAddress"},
};

const char kRootName[] = "security_session";
const char kSessionData[] = "qvs:session_data";
const char kCustomParameters[] = "qvs:custom_parameters";
const char kParam[] = "qvs:param";
const char kParamName[] = "qvs:paramName";
const char kParamValue[] = "qvs:paramValue";
const char kPermittedTasks[] = "qvs:permitted_tasks";

const char kTrue[] = "true";
const char kFalse[] = "false";

// Text forms of typed parameters. Session files are shared between
// processes, so no form depends on the caller's locale.
std::string intText(int value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return buffer;
}

std::string longText(long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%ld", value);
    return buffer;
}

std::string timeText(long value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// "%f" with the C locale's decimal point, whatever the caller's locale.
std::string doubleText(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(6);
    out << value;
    return out.str();
}

// As the C atol and atoi, but out-of-range numbers saturate instead of
// being undefined.
long textToLong(const std::string& text) {
    long value = 0;
    return kelvrida_internal::readNumber(text.c_str(), value) ? value : 0;
}

int textToInt(const std::string& text) { return kelvrida_internal::leadingInt(text.c_str()); }

// Reals keep the whole form of the C library's strtod in the C locale:
// "inf", "nan" and hexadecimal reals are numbers, and a value beyond a
// double's range reads as infinite; 0 when none begins the text.
double textToDouble(const std::string& text) {
    kelvrida_internal::NumberRules rules;
    rules.realSyntax = kelvrida_internal::RealSyntax::asStrtod;
    double value = 0.0;
    return kelvrida_internal::readNumber(text.c_str(), value, rules) ? value : 0.0;
}

// A long as a stream extracts it: leading white space, an optional sign and
// digits; a value beyond a long's range is no number.
bool textToTime(const std::string& text, long& value) {
    kelvrida_internal::NumberRules rules;
    rules.outOfRange = kelvrida_internal::OutOfRange::noNumber;
    return kelvrida_internal::readNumber(text.c_str(), value, rules);
}

// The access layer names the file it fails on, and the name of a session
// file is its session ID, which must never reach a log in the clear. The
// layer therefore records into a list of its own; its entries then move into
// the session's list (and so to its log) with the ID shown as its fingerprint.
struct LayerFormat {
    int code;
    const char* before;   // text ahead of the first argument
    const char* between;  // text between two arguments; null for one or none
    const char* after;    // text after the last argument
    int arguments;
};
const LayerFormat kLayerFormats[] = {
    {2049, "XML library failure with error: ", nullptr, "", 1},
    {2050, "XML document doesn't contain a root element", nullptr, "", 0},
    {2051, "Table '", nullptr, "' is not found amongst children of the current node", 1},
    {2052, "At least one record in a table doesn't have the required field '", nullptr, "'", 1},
    {2053, "Field '", "' contains data in wrong format: ", "", 2},
    {2054, "XML-schema file cannot be stored locally. Check directory permissions.", nullptr, "", 0},
    {2055, "Cannot find ", nullptr, " element", 1},
    {2056, "Memory allocation failed when working with XML: ", nullptr, "", 1},
};

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool startsWith(const std::string& text, const char* head) { return text.compare(0, std::strlen(head), head) == 0; }

bool endsWith(const std::string& text, const char* tail) {
    const size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

class SessionFileErrors {
public:
    SessionFileErrors(qv_errs* target, const std::string& sessionID)
        : target_(target), sessionID_(sessionID), shownID_(kelvrida_internal::sessionIdForLog(sessionID)) {}
    ~SessionFileErrors() { flush(); }
    SessionFileErrors(const SessionFileErrors&) = delete;
    SessionFileErrors& operator=(const SessionFileErrors&) = delete;

    qv_errs* list() { return &own_; }

    // The session's ID changed: what was recorded so far moves on under the
    // old ID, what follows is masked for the new one.
    void follow(const std::string& sessionID) {
        flush();
        sessionID_ = sessionID;
        shownID_ = kelvrida_internal::sessionIdForLog(sessionID);
    }

    // Moves the entries recorded so far into the session's list.
    void flush() {
        for (int n = 1; n <= own_.getNumberOfErrors(); ++n) {
            const std::string text = masked(own_.getErrorString(n));
            for (int i = 0; i <= own_.getErrorRepeats(n); ++i) rerecord(own_.getErrorNumber(n), text);
        }
        own_.clearAllErrors();
    }

private:
    // A session file is named by a path ending in "/" and the ID; its
    // temporary file by one ending in "/." and the ID.
    std::string masked(std::string text) const {
        if (sessionID_.empty()) return text;
        replaceAll(text, "/" + sessionID_, "/" + shownID_);
        replaceAll(text, "/." + sessionID_, "/." + shownID_);
        return text;
    }

    void rerecord(int code, const std::string& text) {
        for (const LayerFormat& f : kLayerFormats) {
            if (f.code != code || !startsWith(text, f.before)) continue;
            std::string rest = text.substr(std::strlen(f.before));
            if (endsWith(rest, f.after)) rest.erase(rest.size() - std::strlen(f.after));
            if (f.arguments == 0) {
                target_->setError(code);
            } else if (f.arguments == 1) {
                target_->setError(code, rest);
            } else {
                const size_t cut = rest.find(f.between);
                if (cut == std::string::npos) break;
                target_->setError(code, rest.substr(0, cut), rest.substr(cut + std::strlen(f.between)));
            }
            return;
        }
        target_->setError(kErrXmlLibrary, text);
    }

    qv_errs* target_;
    std::string sessionID_;
    std::string shownID_;
    qv_errs own_;
};

// A new session file is readable and writable by the server's user only.
const int kNewSessionFileMode = 0600;

// Writes the built session document as the new file `sessionID` of the
// session directory. While that name is taken, a new ID is drawn from `name`
// and the file is created under it instead.
bool createNewSessionFile(kelvrida_internal::qv_XMLHelper& xml, std::string& sessionID, const std::string& name,
                          SessionFileErrors& errors) {
    for (;;) {
        bool taken = false;
        if (xml.createFileIn(SZ_SESSION_DIRECTORY.c_str(), sessionID, kNewSessionFileMode, taken)) return true;
        if (!taken) return false;
        sessionID = qv_session::newSessionID(name);
        errors.follow(sessionID);
    }
}

// A held parameter converted by `convert`; the value type's zero when the
// name is not held. Answers whether it is held.
template <typename T, typename Convert>
bool readHeldParam(const qv_session& session, std::string name, T& value, Convert convert) {
    std::string text;
    const bool held = session.getStringParam(std::move(name), text);
    value = held ? convert(text) : T();
    return held;
}

}  // namespace

qv_session::qv_session() : autoSave_(true), persistent_(true) {}

qv_session::~qv_session() = default;

std::string qv_session::sessionFilePath() const { return SZ_SESSION_DIRECTORY + ID_; }

// ---------------------------------------------------------------- stores

bool qv_session::saveStringParam(std::string name, std::string value) {
    if (!isValid()) {
        getErrorHandler()->setError(kErrSaveInInvalidSession);
        return false;
    }
    if (!persistent_) {
        getErrorHandler()->setError(kErrSaveInThisSessionType);
        return false;
    }
    parameters_[std::move(name)] = std::move(value);
    return saveSessionToFile();
}

bool qv_session::saveIntParam(std::string name, int value) { return saveStringParam(std::move(name), intText(value)); }

bool qv_session::saveLongParam(std::string name, long value) {
    return saveStringParam(std::move(name), longText(value));
}

bool qv_session::saveTimeParam(std::string name, long value) {
    return saveStringParam(std::move(name), timeText(value));
}

bool qv_session::saveDoubleParam(std::string name, double value) {
    return saveStringParam(std::move(name), doubleText(value));
}

bool qv_session::saveBoolParam(std::string name, bool value) {
    return saveStringParam(std::move(name), value ? kTrue : kFalse);
}

// ---------------------------------------------------------------- getters

bool qv_session::getStringParam(std::string name, std::string& value) const {
    auto it = parameters_.find(name);
    if (it == parameters_.end()) {
        value.clear();
        return false;
    }
    value = it->second;
    return true;
}

std::string qv_session::getStringParam(std::string name) const {
    std::string value;
    getStringParam(std::move(name), value);
    return value;
}

bool qv_session::getIntParam(std::string name, int& value) const {
    return readHeldParam(*this, std::move(name), value, textToInt);
}

bool qv_session::getLongParam(std::string name, long& value) const {
    return readHeldParam(*this, std::move(name), value, textToLong);
}

bool qv_session::getDoubleParam(std::string name, double& value) const {
    return readHeldParam(*this, std::move(name), value, textToDouble);
}

bool qv_session::getBoolParam(std::string name, bool& value) const {
    return readHeldParam(*this, std::move(name), value, [](const std::string& text) { return text == kTrue; });
}

bool qv_session::getTimeParam(std::string name, long& value) const {
    std::string text;
    if (!getStringParam(std::move(name), text)) {
        value = 0;
        return false;
    }
    return textToTime(text, value);
}

int qv_session::getIntParam(std::string name) const {
    int value = 0;
    getIntParam(std::move(name), value);
    return value;
}

long qv_session::getLongParam(std::string name) const {
    long value = 0;
    getLongParam(std::move(name), value);
    return value;
}

long qv_session::getTimeParam(std::string name) const {
    long value = 0;
    getTimeParam(std::move(name), value);
    return value;
}

double qv_session::getDoubleParam(std::string name) const {
    double value = 0.0;
    getDoubleParam(std::move(name), value);
    return value;
}

bool qv_session::clearParam(std::string name) { return parameters_.erase(name) != 0; }

// ---------------------------------------------------------------- the file

bool qv_session::saveSessionToFile() { return _writeSessionFile(nullptr); }

bool qv_session::saveNewSessionFile(const std::string& name) { return _writeSessionFile(&name); }

bool qv_session::_writeSessionFile(const std::string* newIDName) {
    if (!isValid()) return false;
    if (!autoSave_ || !persistent_) return true;

    qv_errs* errs = getErrorHandler();
    if (!kelvrida_internal::sessionIdNamesFile(ID_)) {
        errs->setError(kErrSessionFileNotSaved, kelvrida_internal::sessionIdForLog(ID_));
        return false;
    }

    SessionFileErrors layerErrors(errs, ID_);
    auto fail = [&]() {
        layerErrors.flush();
        errs->setError(kErrSessionFileNotSaved, kelvrida_internal::sessionIdForLog(ID_));
        return false;
    };

    std::map<std::string, std::string> remaining = parameters_;
    kelvrida_internal::qv_XMLHelper xml(layerErrors.list());
    kelvrida_internal::qv_XMLElement root =
        xml.createRootSchema(kRootName, SECURITY_XML_NAMESPACE, SECURITY_XML_PREFIX, SECURITY_XML_SCHEMA_LOCATION,
                             SECURITY_XML_MAJOR_VERSION, SECURITY_XML_MINOR_VERSION);
    if (!xml.isValid()) return fail();

    kelvrida_internal::qv_XMLElement data = xml.createChild(root, kSessionData);
    for (const NamedElement& named : kNamedElements) {
        auto it = remaining.find(*named.parameter);
        if (it == remaining.end()) continue;
        if (!it->second.empty()) {
            kelvrida_internal::qv_XMLElement element = xml.createChild(data, named.element);
            xml.setValueString(element, it->second);
        }
        remaining.erase(it);
    }
    remaining.erase(SZ_PERMITTED_TASKS);

    kelvrida_internal::qv_XMLElement custom = xml.createChild(data, kCustomParameters);
    for (const auto& param : remaining) {
        kelvrida_internal::qv_XMLElement record = xml.createChild(custom, kParam);
        kelvrida_internal::qv_XMLElement name = xml.createChild(record, kParamName);
        xml.setValueString(name, param.first);
        kelvrida_internal::qv_XMLElement value = xml.createChild(record, kParamValue);
        xml.setValueString(value, param.second);
    }

    kelvrida_internal::qv_XMLElement tasks = xml.createChild(data, kPermittedTasks);
    if (!saveTasksToXML(permittedTasks_, xml, tasks)) return fail();
    if (newIDName) {
        if (!createNewSessionFile(xml, ID_, *newIDName, layerErrors)) return fail();
    } else if (!xml.writeFile(sessionFilePath().c_str())) {
        return fail();
    }
    const bool saved = xml.isValid();
    layerErrors.flush();
    return saved && isValid();
}

bool qv_session::loadSessionFromFile() {
    qv_errs* errs = getErrorHandler();
    const std::string shownID = kelvrida_internal::sessionIdForLog(ID_);
    // A session whose list already holds a failure loads nothing.
    if (!kelvrida_internal::sessionIdNamesFile(ID_) || !isValid()) {
        errs->setError(kErrSessionFileNotLoaded, shownID);
        return false;
    }

    SessionFileErrors layerErrors(errs, ID_);
    auto fail = [&]() {
        layerErrors.flush();
        errs->setError(kErrSessionFileNotLoaded, shownID);
        return false;
    };

    // Read by name inside the session directory, never through a link of its
    // own, and refused unread when it is larger than any session this
    // system writes.
    kelvrida_internal::qv_XMLHelper xml(layerErrors.list());
    if (!xml.parseFileIn(SZ_SESSION_DIRECTORY.c_str(), ID_, SECURITY_XML_SCHEMA_LOCATION,
                         kelvrida_internal::kSessionFileSizeLimit))
        return fail();

    // A missing element is recorded by the access layer; every element
    // looked up below a missing one is then empty without a further message.
    kelvrida_internal::qv_XMLElement root = xml.getRoot();
    kelvrida_internal::qv_XMLElement data = xml.getChild(root, kSessionData, 0);
    for (const NamedElement& named : kNamedElements) {
        if (!xml.isChildElement(data, named.element, 0)) continue;
        kelvrida_internal::qv_XMLElement element = xml.getChild(data, named.element, 0);
        parameters_[*named.parameter] = xml.getValueString(element);
    }

    kelvrida_internal::qv_XMLElement custom = xml.getChild(data, kCustomParameters, 0);
    const int count = xml.getChildrenNumber(custom, kParam);
    for (int i = 0; i < count; ++i) {
        kelvrida_internal::qv_XMLElement record = xml.getChild(custom, kParam, i);
        kelvrida_internal::qv_XMLElement name = xml.getChild(record, kParamName, 0);
        kelvrida_internal::qv_XMLElement value = xml.getChild(record, kParamValue, 0);
        // A parameter lacking its name or value is not stored; the access
        // layer has recorded the missing element.
        if (name.IsEmpty() || value.IsEmpty()) continue;
        parameters_[xml.getValueString(name)] = xml.getValueString(value);
    }

    kelvrida_internal::qv_XMLElement tasks = xml.getChild(data, kPermittedTasks, 0);
    if (!tasks.IsEmpty()) {
        parameters_[SZ_PERMITTED_TASKS] = std::string();
        if (!loadTasksFromXML(permittedTasks_, xml, tasks)) return fail();
    }
    const bool loaded = xml.isValid();
    layerErrors.flush();
    return loaded;
}

}  // namespace quelto_varnhal
