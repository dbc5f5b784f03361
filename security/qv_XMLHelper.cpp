// The XML access layer over Xerces-C: one object serves one file for one read
// or one write.
#include "qv_XMLHelper.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <sstream>
#include <sys/stat.h>

#include <mutex>
#include <vector>

#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/XMLGrammarPoolImpl.hpp>
#include <xercesc/internal/XMLScanner.hpp>
#include <xercesc/util/XMLResourceIdentifier.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/RuntimeException.hpp>
#include <xercesc/util/XMLEntityResolver.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/validators/common/Grammar.hpp>

#include "file_replace.h"
#include "numbers.h"
#include "posix_io.h"
#include "qv_XMLstr.h"
#include "qv_xml_namespace.h"
#include "string_helpers.h"

using namespace xercesc;
using kelvrida_internal::OpenedFile;
using kelvrida_internal::OpenExpectation;
using kelvrida_internal::ReplaceOptions;
using kelvrida_internal::ReplaceResult;
using quelto_varnhal::qv_errs;

namespace {

const int kNoRootElement = 2050;
const int kTableNotFound = 2051;
const int kFieldMissing = 2052;
const int kFieldWrongFormat = 2053;
const int kElementNotFound = 2055;

const XMLCh kXmlnsUri[] = u"http://www.w3.org/2000/xmlns/";
const XMLCh kXsiUri[] = u"http://www.w3.org/2001/XMLSchema-instance";

std::string toUtf8(const XMLCh* text) {
    kelvrida_internal::qv_strXML holder(text);
    return holder.str();
}

// The longest DOM message an error entry takes.
constexpr size_t kLongestDomMessage = 2047;

// Which failures a guarded call of the library records; any other exception
// goes on to the caller as if there were no guard.
enum class Reported {
    dom,           // DOM exceptions
    domAndMemory,  // DOM exceptions and std::bad_alloc
    everything     // also the library's own exceptions and anything else
};

// Records the exception being handled in `reporter`, or throws it on when
// `reported` leaves it to the caller.
void recordHandledFailure(kelvrida_internal::qv_XMLErrorReporter& reporter, Reported reported) {
    const bool everything = reported == Reported::everything;
    try {
        throw;
    } catch (const OutOfMemoryException&) {
        if (!everything) throw;
        reporter.recordMemoryFailure("out of memory");
    } catch (const XMLException& e) {
        if (!everything) throw;
        reporter.recordFailure(toUtf8(e.getMessage()));
    } catch (const DOMException& e) {
        reporter.recordFailure(toUtf8(e.getMessage()).substr(0, kLongestDomMessage));
    } catch (const std::bad_alloc& e) {
        if (reported == Reported::dom) throw;
        reporter.recordMemoryFailure(e.what());
    } catch (...) {
        if (!everything) throw;
        reporter.recordFailure("unknown error");
    }
}

// Appends to `parent` a new element of that name holding one text node.
DOMElement* appendElementWithText(DOMElement* parent, const XMLCh* name, const XMLCh* text) {
    DOMDocument* doc = parent->getOwnerDocument();
    DOMElement* child = doc->createElement(name);
    child->appendChild(doc->createTextNode(text));
    parent->appendChild(child);
    return child;
}

// Runs a call of the library, recording its failures as `reported` says.
template <typename Call>
void runReportingFailures(kelvrida_internal::qv_XMLErrorReporter& reporter, Reported reported, Call&& call) {
    try {
        call();
    } catch (...) {
        recordHandledFailure(reporter, reported);
    }
}

// Numbers in the security files never follow the caller's locale: they are
// written in the C locale's form.
std::string intText(int value) { return kelvrida_internal::numberText(static_cast<long long>(value)); }

std::string realText(double value, const char* format) { return kelvrida_internal::numberText(value, format); }

// A decimal integer after leading white space, with an optional sign;
// out-of-range values saturate. False when no digit follows.
bool readInt(const std::string& text, int& value) { return kelvrida_internal::readNumber(text.c_str(), value); }

// Reals keep the whole form of the C library's strtod in the C locale:
// "inf", "nan" and hexadecimal reals are numbers, and a value beyond a
// double's range reads as infinite.
bool readDouble(const std::string& text, double& value) {
    kelvrida_internal::NumberRules rules;
    rules.realSyntax = kelvrida_internal::RealSyntax::asStrtod;
    return kelvrida_internal::readNumber(text.c_str(), value, rules);
}

// A long as a stream extracts it: leading white space, an optional sign and
// digits; a value beyond a long's range is no number.
bool readLong(const std::string& text, long& value) {
    kelvrida_internal::NumberRules rules;
    rules.outOfRange = kelvrida_internal::OutOfRange::noNumber;
    return kelvrida_internal::readNumber(text.c_str(), value, rules);
}

std::string writeLong(long value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// How reading a document file ended.
enum class DocumentRead { read, unopenable, tooLarge };

// Reads an opened document whole, refusing it when it holds more than
// `maxBytes`: first on the size fstat reports for the descriptor, then on
// what the reads deliver (a file may grow while it is read).
DocumentRead readOpenedDocument(int fd, off_t maxBytes, std::string& bytes) {
    struct stat status;
    if (!kelvrida_internal::statDescriptor(fd, status)) return DocumentRead::unopenable;
    if (status.st_size > maxBytes) return DocumentRead::tooLarge;
    bytes.reserve(static_cast<size_t>(status.st_size));
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = kelvrida_internal::readFull(fd, chunk, sizeof chunk);
        if (got < 0) return DocumentRead::unopenable;
        if (bytes.size() + static_cast<size_t>(got) > static_cast<size_t>(maxBytes)) return DocumentRead::tooLarge;
        bytes.append(chunk, static_cast<size_t>(got));
        if (static_cast<size_t>(got) < sizeof chunk) return DocumentRead::read;
    }
}

// The parser with the one setting that its plain interface lacks: a document
// that holds a document type declaration is refused at the declaration, so
// no entity declared there is ever expanded.
class DoctypeRefusingParser : public XercesDOMParser {
public:
    using XercesDOMParser::XercesDOMParser;
    void refuseDocumentType() { getScanner()->setDisallowDTD(true); }
};

}  // namespace

namespace kelvrida_internal {

// A document file to parse: a path opened by itself (a link at the last step
// is followed, as for the store files), or one name inside a folder, opened
// relative to the folder's descriptor and never through a link of its own.
// Anything that is not a regular file (a folder, FIFO, device or socket) is
// refused before a byte is read, so that the parser never blocks on it or
// sees it; so is a file larger than its limit.
struct qv_XMLHelper::DocumentFile {
    std::string path;    // the file's name in messages
    std::string folder;  // empty: `path` is opened by itself
    std::string name;    // the file inside `folder`
    off_t maxBytes;

    DocumentRead read(std::string& bytes) const {
        OpenExpectation expect;
        OpenedFile file;
        if (folder.empty()) {
            expect.followFinalLink = true;
            file = openExpected(path, expect);
        } else {
            ScopedDescriptor folderFd(openFolder(folder, true));
            if (!folderFd.valid()) return DocumentRead::unopenable;
            file = openExpectedAt(folderFd.get(), name, expect);
        }
        if (!file) return DocumentRead::unopenable;
        ScopedDescriptor opened(file.fd);
        return readOpenedDocument(opened.get(), maxBytes, bytes);
    }
};

// Serves the security schema from "../config/" for the security namespace and
// refuses every other external entity, DTD or schema.
class qv_XMLEntityGuard : public XMLEntityResolver {
public:
    explicit qv_XMLEntityGuard(qv_XMLErrorReporter* reporter) : reporter_(reporter) {}

    InputSource* resolveEntity(XMLResourceIdentifier* id) override {
        const bool isSchema = id->getResourceIdentifierType() == XMLResourceIdentifier::SchemaGrammar;
        qv_XMLstr securityNamespace(quelto_varnhal::SECURITY_XML_NAMESPACE);
        if (isSchema && id->getNameSpace() && XMLString::equals(id->getNameSpace(), securityNamespace.x())) {
            qv_XMLstr schema(quelto_varnhal::SECURITY_XML_SCHEMA_FILE);
            return new LocalFileInputSource(schema.x());
        }
        const XMLCh* what = id->getSystemId() ? id->getSystemId() : id->getSchemaLocation();
        reporter_->recordFailure(toUtf8(what) + ": external resource refused");
        // Thrown so that the parser stops and frees what it set up for the
        // resource.
        throw RuntimeException(__FILE__, __LINE__, XMLExcepts::Gen_CouldNotOpenExtEntity, what ? what : u"", nullptr,
                               nullptr, nullptr, XMLPlatformUtils::fgMemoryManager);
    }

private:
    qv_XMLErrorReporter* reporter_;
};

// ---- the library's start-up and the schema grammar ---------------------------
//
// The library is started once per process, by the first qv_XMLHelper, and
// stays started: starting it builds large character tables, and one request
// reads and writes several security files. The library registers nothing to
// run at exit; the end of the process releases it, and a host program that
// wants it stopped before then calls qv_XMLHelper::stopLibrary. Its memory
// manager and panic handler live as long as the process; a panic is
// reported by the newest qv_XMLHelper that is still alive.
//
// The security schema is parsed once into a locked grammar pool that every
// parse shares, and parsed again only when the schema file changes. When it
// cannot be read or does not load cleanly, nothing is cached and each parse
// loads it through the entity guard, which reports what fails as before.

namespace {

struct schemaFileIdentity {
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified;

    bool operator==(const schemaFileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

struct xmlLibraryState {
    std::recursive_mutex mutex;  // a panic may arrive while the library starts
    bool started = false;
    std::vector<qv_XMLErrorReporter*> liveReporters;  // newest last
    XMLGrammarPool* schemaPool = nullptr;
    schemaFileIdentity schemaIdentity{};
    // Pools of a schema file that changed: a parser of a live qv_XMLHelper
    // may still refer to one, so they go only when the library stops.
    std::vector<XMLGrammarPool*> retiredPools;
};

xmlLibraryState& libraryState() {
    static xmlLibraryState* const state = new xmlLibraryState;  // outlives every exit handler
    return *state;
}

class processMemoryManager : public qv_XMLMemHandler {};

class processPanicHandler : public PanicHandler {
public:
    void panic(const PanicReasons reason) override {
        xmlLibraryState& state = libraryState();
        std::lock_guard<std::recursive_mutex> hold(state.mutex);
        if (!state.liveReporters.empty()) state.liveReporters.back()->panic(reason);
    }
};

processMemoryManager& libraryMemoryManager() {
    static processMemoryManager* const manager = new processMemoryManager;
    return *manager;
}

processPanicHandler& libraryPanicHandler() {
    static processPanicHandler* const handler = new processPanicHandler;
    return *handler;
}

// Stops the library with the schema grammars it holds; the caller holds
// the state's lock and no qv_XMLHelper is alive.
void stopLibraryNow(xmlLibraryState& state) {
    delete state.schemaPool;
    state.schemaPool = nullptr;
    for (XMLGrammarPool* pool : state.retiredPools) delete pool;
    state.retiredPools.clear();
    XMLPlatformUtils::Terminate();
    state.started = false;
}

// Starts the library for the process on first use. False, with the failure
// recorded by `reporter`, when it cannot be started.
bool startLibraryOnce(qv_XMLErrorReporter& reporter) {
    xmlLibraryState& state = libraryState();
    std::lock_guard<std::recursive_mutex> hold(state.mutex);
    if (state.started) return true;
    try {
        XMLPlatformUtils::Initialize("en_US", nullptr, &libraryPanicHandler(), &libraryMemoryManager());
        state.started = true;
    } catch (const XMLException& e) {
        reporter.recordFailure(toUtf8(e.getMessage()));
    } catch (const std::bad_alloc& e) {
        reporter.recordMemoryFailure(e.what());
    }
    return state.started;
}

bool schemaFileIdentityNow(schemaFileIdentity& id) {
    struct stat st;
    if (!kelvrida_internal::statPath(quelto_varnhal::SECURITY_XML_SCHEMA_FILE, st) || !S_ISREG(st.st_mode))
        return false;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = st.st_size;
    id.modified = st.st_mtim;
    return true;
}

}  // namespace

// A locked pool holding the security schema as parsed with the settings of
// every parse; null when it does not load cleanly.
static XMLGrammarPool* loadSchemaPool() {
    MemoryManager* manager = XMLPlatformUtils::fgMemoryManager;
    XMLGrammarPoolImpl* pool = nullptr;
    bool loaded = false;
    try {
        pool = new XMLGrammarPoolImpl(manager);
        qv_XMLErrorReporter reporter(nullptr);
        qv_XMLEntityGuard guard(&reporter);
        XercesDOMParser loader(nullptr, manager, pool);
        loader.setErrorHandler(&reporter);
        loader.setXMLEntityResolver(&guard);
        loader.setDisableDefaultEntityResolution(true);
        loader.setLoadExternalDTD(false);
        loader.setDoNamespaces(true);
        loader.setDoSchema(true);
        loader.setValidationSchemaFullChecking(true);
        qv_XMLstr schema(quelto_varnhal::SECURITY_XML_SCHEMA_FILE);
        LocalFileInputSource source(schema.x(), manager);
        loaded = loader.loadGrammar(source, Grammar::SchemaGrammarType, true) != nullptr && !reporter.getErrorsFound();
    } catch (...) {
        loaded = false;
    }
    if (!loaded) {
        delete pool;
        return nullptr;
    }
    pool->lockPool();
    return pool;
}

// The pool of the security schema as the file is now (see above).
static XMLGrammarPool* securitySchemaPool() {
    xmlLibraryState& state = libraryState();
    std::lock_guard<std::recursive_mutex> hold(state.mutex);
    schemaFileIdentity now;
    if (!state.started || !schemaFileIdentityNow(now)) return nullptr;
    if (state.schemaPool && now == state.schemaIdentity) return state.schemaPool;
    if (state.schemaPool) state.retiredPools.push_back(state.schemaPool);
    state.schemaPool = loadSchemaPool();
    state.schemaIdentity = now;
    return state.schemaPool;
}

qv_XMLHelper::qv_XMLHelper(qv_errs* errs)
    : memHandler_(),
      initializer_(),
      memoryManager_(&memHandler_),
      panicHandler_(&reporter_),
      reporter_(errs),
      errs_(errs),
      parser_(nullptr),
      document_(nullptr),
      entityGuard_(nullptr) {
    {
        xmlLibraryState& state = libraryState();
        std::lock_guard<std::recursive_mutex> hold(state.mutex);
        state.liveReporters.push_back(&reporter_);
    }
    if (!startLibraryOnce(reporter_)) return;
    try {
        entityGuard_ = new qv_XMLEntityGuard(&reporter_);
        initializer_.setStarted(true);
    } catch (const std::bad_alloc& e) {
        reporter_.recordMemoryFailure(e.what());
    }
}

qv_XMLHelper::~qv_XMLHelper() {
    delete parser_;
    parser_ = nullptr;
    _releaseDocument();
    delete entityGuard_;
    xmlLibraryState& state = libraryState();
    std::lock_guard<std::recursive_mutex> hold(state.mutex);
    for (auto at = state.liveReporters.end(); at != state.liveReporters.begin();) {
        if (*--at == &reporter_) {
            state.liveReporters.erase(at);
            break;
        }
    }
}

bool qv_XMLHelper::stopLibrary() {
    xmlLibraryState& state = libraryState();
    std::lock_guard<std::recursive_mutex> hold(state.mutex);
    if (!state.liveReporters.empty()) return false;
    if (state.started) stopLibraryNow(state);
    return true;
}

bool qv_XMLHelper::isValid() const { return !reporter_.getErrorsFound() && (errs_ == nullptr || errs_->isValid()); }

// ---- reading ---------------------------------------------------------------

bool qv_XMLHelper::parseFile(const char* fileName, const char* externalSchemaLocation) {
    const DocumentFile file{fileName ? fileName : "", "", "", kStoreFileSizeLimit};
    return _parse(&file, externalSchemaLocation, nullptr, nullptr, 0);
}

bool qv_XMLHelper::parseFile(const char* fileName) {
    const DocumentFile file{fileName ? fileName : "", "", "", kStoreFileSizeLimit};
    return _parse(&file, nullptr, nullptr, nullptr, 0);
}

bool qv_XMLHelper::parseFileIn(const char* folderPath, const std::string& name, const char* externalSchemaLocation,
                               off_t maxBytes) {
    const std::string folder = folderPath ? folderPath : "";
    const DocumentFile file{folder + name, folder, name, maxBytes};
    return _parse(&file, externalSchemaLocation, nullptr, nullptr, 0);
}

bool qv_XMLHelper::parseBuffer(const char* bufferId, const char* buffer, int length) {
    return _parse(nullptr, nullptr, bufferId ? bufferId : "", buffer ? buffer : "", buffer && length > 0 ? length : 0);
}

bool qv_XMLHelper::_parse(const DocumentFile* file, const char* externalSchemaLocation, const char* bufferId,
                          const char* buffer, int length) {
    delete parser_;
    parser_ = nullptr;
    if (!initializer_.isStarted()) return false;
    runReportingFailures(reporter_, Reported::everything, [&] {
        DoctypeRefusingParser* parser = new DoctypeRefusingParser(nullptr, &memHandler_, securitySchemaPool());
        parser_ = parser;
        parser->refuseDocumentType();
        parser_->useCachedGrammarInParse(true);
        parser_->setErrorHandler(&reporter_);
        // No external entity and no DTD is fetched: the guard serves only the
        // security schema.
        parser_->setXMLEntityResolver(entityGuard_);
        parser_->setDisableDefaultEntityResolution(true);
        parser_->setLoadExternalDTD(false);
        parser_->setDoNamespaces(true);
        parser_->setDoSchema(true);
        parser_->setValidationSchemaFullChecking(true);
        const bool external = externalSchemaLocation && *externalSchemaLocation;
        parser_->setValidationScheme(external ? XercesDOMParser::Val_Always : XercesDOMParser::Val_Auto);
        if (external) {
            // A document type in the file never replaces the schema.
            parser_->setSkipDTDValidation(true);
            parser_->setExternalSchemaLocation(externalSchemaLocation);
        }
        if (buffer) {
            MemBufInputSource source(reinterpret_cast<const XMLByte*>(buffer), static_cast<XMLSize_t>(length), bufferId,
                                     false, &memHandler_);
            parser_->parse(source);
        } else {
            // The file is read through a descriptor of its own and parsed
            // from memory, under the name the library gives a file it opens
            // itself (its full path), so messages name it as before.
            qv_XMLstr name(file->path);
            LocalFileInputSource named(name.x(), &memHandler_);
            std::string bytes;
            const DocumentRead outcome = file->read(bytes);
            if (outcome == DocumentRead::unopenable) {
                reporter_.recordFailure(": line 0, col 0 - unable to open primary document entity '" +
                                        toUtf8(named.getSystemId()) + "'");
            } else if (outcome == DocumentRead::tooLarge) {
                reporter_.recordFailure(": line 0, col 0 - primary document entity '" + toUtf8(named.getSystemId()) +
                                        "' is larger than " + std::to_string(static_cast<long long>(file->maxBytes)) +
                                        " bytes");
            } else {
                MemBufInputSource source(reinterpret_cast<const XMLByte*>(bytes.data()),
                                         static_cast<XMLSize_t>(bytes.size()), named.getSystemId(), false,
                                         &memHandler_);
                parser_->parse(source);
            }
        }
    });
    if (reporter_.getErrorsFound()) {
        // A document that failed to parse or validate is never read.
        delete parser_;
        parser_ = nullptr;
    }
    return isValid();
}

qv_XMLElement qv_XMLHelper::getRoot() {
    DOMDocument* doc = parser_ ? parser_->getDocument() : nullptr;
    qv_XMLElement root(doc ? findChildByType(doc, DOMNode::ELEMENT_NODE) : nullptr);
    if (root.IsEmpty() && errs_) errs_->setError(kNoRootElement);
    return root;
}

// ---- building and writing --------------------------------------------------

void qv_XMLHelper::_releaseDocument() {
    if (document_) {
        document_->release();
        document_ = nullptr;
    }
}

DOMDocument* qv_XMLHelper::_newDocument(const char* namespaceUri, const char* qualifiedName, const char* doctypeName,
                                        const char* systemId) {
    _releaseDocument();
    if (!initializer_.isStarted()) return nullptr;
    runReportingFailures(reporter_, Reported::everything, [&] {
        DOMImplementation* impl = DOMImplementationRegistry::getDOMImplementation(u"Core");
        qv_XMLstr name(qualifiedName ? qualifiedName : "");
        DOMDocumentType* doctype = nullptr;
        if (doctypeName && *doctypeName) {
            qv_XMLstr dtName(doctypeName);
            qv_XMLstr sysId(systemId ? systemId : "");
            doctype = impl->createDocumentType(dtName.x(), nullptr, sysId.x());
        }
        if (namespaceUri) {
            qv_XMLstr ns(namespaceUri);
            document_ = impl->createDocument(ns.x(), name.x(), doctype, &memHandler_);
        } else {
            document_ = impl->createDocument(nullptr, name.x(), doctype, &memHandler_);
        }
    });
    return document_;
}

qv_XMLElement qv_XMLHelper::createRootSchema(const char* rootName, const char* namespaceUri, const char* prefix,
                                             const char* schemaLocation, const char* majorVersion,
                                             const char* minorVersion) {
    const std::string root = rootName ? rootName : "";
    const std::string ns = namespaceUri ? namespaceUri : "";
    const bool hasPrefix = prefix && *prefix;
    DOMDocument* doc = hasPrefix
                           ? _newDocument(ns.c_str(), (std::string(prefix) + ":" + root).c_str(), nullptr, nullptr)
                           : _newDocument(nullptr, root.c_str(), nullptr, nullptr);
    if (!doc) return qv_XMLElement();
    qv_XMLElement created;
    runReportingFailures(reporter_, Reported::domAndMemory, [&] {
        DOMElement* element = doc->getDocumentElement();
        element->setAttributeNS(kXmlnsUri, u"xmlns:xsi", kXsiUri);
        element->setAttributeNS(kXsiUri, u"xsi:schemaLocation", qv_XMLstr(schemaLocation ? schemaLocation : "").x());
        if (hasPrefix) {
            element->setAttributeNS(kXmlnsUri, qv_XMLstr(std::string("xmlns:") + prefix).x(), qv_XMLstr(ns).x());
        } else {
            element->setAttribute(u"xmlns", qv_XMLstr(ns).x());
        }
        element->setAttribute(u"majorVersion", qv_XMLstr(majorVersion ? majorVersion : "").x());
        element->setAttribute(u"minorVersion", qv_XMLstr(minorVersion ? minorVersion : "").x());
        created = qv_XMLElement(element);
    });
    return created;
}

qv_XMLElement qv_XMLHelper::createRootNoNamespaceSchema(const char* rootName, const char* noNamespaceSchemaLocation) {
    DOMDocument* doc = _newDocument(nullptr, rootName ? rootName : "", nullptr, nullptr);
    if (!doc) return qv_XMLElement();
    qv_XMLElement created;
    runReportingFailures(reporter_, Reported::domAndMemory, [&] {
        DOMElement* element = doc->getDocumentElement();
        if (noNamespaceSchemaLocation && *noNamespaceSchemaLocation) {
            element->setAttributeNS(kXmlnsUri, u"xmlns:xsi", kXsiUri);
            element->setAttributeNS(kXsiUri, u"xsi:noNamespaceSchemaLocation",
                                    qv_XMLstr(noNamespaceSchemaLocation).x());
        }
        created = qv_XMLElement(element);
    });
    return created;
}

qv_XMLElement qv_XMLHelper::createRootDTD(const char* rootName, const char* doctypeName, const char* systemId) {
    DOMDocument* doc = _newDocument(nullptr, rootName ? rootName : "", doctypeName, systemId);
    return doc ? qv_XMLElement(doc->getDocumentElement()) : qv_XMLElement();
}

bool qv_XMLHelper::_serialize(std::string& out) {
    DOMLSSerializer* writer = nullptr;
    DOMLSOutput* output = nullptr;
    bool written = false;
    runReportingFailures(reporter_, Reported::everything, [&] {
        DOMImplementationLS* impl =
            static_cast<DOMImplementationLS*>(DOMImplementationRegistry::getDOMImplementation(u"LS"));
        writer = impl->createLSSerializer(&memHandler_);
        output = impl->createLSOutput(&memHandler_);
        writer->setNewLine(u"\n");
        DOMConfiguration* config = writer->getDomConfig();
        config->setParameter(XMLUni::fgDOMErrorHandler, static_cast<DOMErrorHandler*>(&reporter_));
        if (config->canSetParameter(XMLUni::fgDOMWRTDiscardDefaultContent, false))
            config->setParameter(XMLUni::fgDOMWRTDiscardDefaultContent, false);
        if (config->canSetParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true))
            config->setParameter(XMLUni::fgDOMWRTFormatPrettyPrint, true);
        MemBufFormatTarget target(1023, &memHandler_);
        output->setByteStream(&target);
        output->setEncoding(u"UTF-8");
        written = writer->write(document_, output);
        if (written) {
            out.assign(reinterpret_cast<const char*>(target.getRawBuffer()), target.getLen());
        }
    });
    if (output) output->release();
    if (writer) writer->release();
    return written && !reporter_.getErrorsFound();
}

bool qv_XMLHelper::writeFile(const char* fileName) {
    if (!document_) {
        reporter_.recordFailure(std::string(fileName ? fileName : "") + ": no document to write");
        return false;
    }
    std::string text;
    if (!_serialize(text)) return isValid() && false;
    // Written to a temporary file and renamed over the old one, which keeps
    // its mode and group; a link at the name is replaced, never followed.
    const std::string path = fileName ? fileName : "";
    const ReplaceResult replaced = replaceFileWhole(path, text);
    if (!replaced) {
        reporter_.recordFailure(path + ": " + replaced.step + ": " + strerror(replaced.error));
        return false;
    }
    return isValid();
}

bool qv_XMLHelper::createFileIn(const char* folderPath, const std::string& name, int newFileMode, bool& nameTaken) {
    nameTaken = false;
    const std::string folder = folderPath ? folderPath : "";
    const std::string path = folder + name;
    if (!document_) {
        reporter_.recordFailure(path + ": no document to write");
        return false;
    }
    std::string text;
    if (!_serialize(text)) return false;
    ScopedDescriptor folderFd(openFolder(folder, true));
    if (!folderFd.valid()) {
        reporter_.recordFailure(path + ": cannot open the folder: " + strerror(errno));
        return false;
    }
    ReplaceOptions options;
    options.newFileMode = newFileMode;
    const ReplaceResult created = createFileWhole(folderFd.get(), name, text, options);
    if (!created) {
        nameTaken = created.error == EEXIST;
        if (!nameTaken) reporter_.recordFailure(path + ": " + created.step + ": " + strerror(created.error));
        return false;
    }
    return isValid();
}

// ---- elements and values -----------------------------------------------------

int qv_XMLHelper::getChildrenNumber(qv_XMLElement& element, const char* tag) {
    if (element.IsEmpty()) return -1;
    qv_XMLstr name(tag && *tag ? tag : "*");
    DOMNodeList* list = element.getElement()->getElementsByTagName(name.x());
    return list ? static_cast<int>(list->getLength()) : 0;
}

bool qv_XMLHelper::isChildElement(qv_XMLElement& element, const char* tag, int n) {
    if (element.IsEmpty() || n < 0) return false;
    // Stops at the (n+1)-th match instead of counting them all.
    qv_XMLstr name(tag && *tag ? tag : "*");
    DOMNodeList* list = element.getElement()->getElementsByTagName(name.x());
    return list && list->item(static_cast<XMLSize_t>(n)) != nullptr;
}

qv_XMLElement qv_XMLHelper::getChild(qv_XMLElement& element, const char* tag, int n) {
    if (element.IsEmpty() || n < 0) return qv_XMLElement();
    qv_XMLstr name(tag && *tag ? tag : "*");
    // The library keeps one list per element and tag and remembers where the
    // last look-up stopped, so reading the descendants in order costs one walk
    // in all. Asking the list for its length first would walk to its end and
    // make every look-up start again from the top.
    DOMNodeList* list = element.getElement()->getElementsByTagName(name.x());
    DOMNode* child = list ? list->item(static_cast<XMLSize_t>(n)) : nullptr;
    if (!child) {
        if (errs_) errs_->setError(kElementNotFound, tag ? tag : "");
        return qv_XMLElement();
    }
    return qv_XMLElement(child);
}

qv_XMLElement qv_XMLHelper::_appendElement(qv_XMLElement& parent, const char* name, const XMLCh* text) {
    if (parent.IsEmpty()) return qv_XMLElement();
    qv_XMLElement created;
    runReportingFailures(reporter_, Reported::domAndMemory, [&] {
        created = qv_XMLElement(appendElementWithText(parent.getElement(), qv_XMLstr(name ? name : "").x(), text));
    });
    return created;
}

qv_XMLElement qv_XMLHelper::createChild(qv_XMLElement& parent, const char* name) {
    return _appendElement(parent, name, u" ");
}

void qv_XMLHelper::removeChild(qv_XMLElement& parent, qv_XMLElement& child) {
    if (parent.IsEmpty() || child.IsEmpty()) return;
    runReportingFailures(reporter_, Reported::dom, [&] {
        DOMNode* removed = parent.getElement()->removeChild(child.getElement());
        if (removed) removed->release();
        child.clear();
    });
}

std::string qv_XMLHelper::getName(qv_XMLElement& element) {
    if (element.IsEmpty()) return std::string();
    return toUtf8(element.getElement()->getTagName());
}

namespace {
// The element's text content as the parser delivered it.
std::string rawText(qv_XMLElement& element) {
    if (element.IsEmpty()) return std::string();
    return toUtf8(element.getElement()->getTextContent());
}
}  // namespace

std::string qv_XMLHelper::getValueString(qv_XMLElement& element) {
    // Every value element is written as one blank followed by the value; the
    // text elements of the security schema keep their white space, so that
    // blank, and only that blank, is dropped here.
    std::string text = rawText(element);
    if (!text.empty() && text[0] == ' ') text.erase(0, 1);
    return text;
}

int qv_XMLHelper::getValueInt(qv_XMLElement& element) {
    int value = 0;
    if (!readInt(rawText(element), value)) return 0;
    return value;
}

double qv_XMLHelper::getValueDouble(qv_XMLElement& element) {
    // Reals are read at double precision.
    double value = 0.0;
    if (!readDouble(rawText(element), value)) return 0.0;
    return value;
}

long qv_XMLHelper::getValueTime(qv_XMLElement& element) {
    long value = 0;
    if (!readLong(rawText(element), value)) return 0;
    return value;
}

bool qv_XMLHelper::getValueBool(qv_XMLElement& element) {
    const std::string text = rawText(element);
    return queltoStrcasecmp(text.c_str(), "true") == 0 || queltoStrcasecmp(text.c_str(), "1") == 0 ||
           queltoStrcasecmp(text.c_str(), "yes") == 0;
}

void qv_XMLHelper::setValueString(qv_XMLElement& element, const char* value) {
    if (element.IsEmpty()) return;
    runReportingFailures(reporter_, Reported::domAndMemory, [&] {
        DOMDocument* doc = element.getElement()->getOwnerDocument();
        element.getElement()->appendChild(doc->createTextNode(qv_XMLstr(value ? value : "").x()));
    });
}

void qv_XMLHelper::setValueString(qv_XMLElement& element, const std::string& value) {
    setValueString(element, value.c_str());
}

void qv_XMLHelper::setValueInt(qv_XMLElement& element, int value) { setValueString(element, intText(value)); }

void qv_XMLHelper::setValueDouble(qv_XMLElement& element, double value) {
    setValueString(element, realText(value, "%f"));
}

void qv_XMLHelper::setValueTime(qv_XMLElement& element, long value) { setValueString(element, writeLong(value)); }

void qv_XMLHelper::setValueBool(qv_XMLElement& element, bool value) {
    setValueString(element, value ? "true" : "false");
}

// ---- tables, records and fields ---------------------------------------------

qv_XMLElement qv_XMLHelper::getTable(qv_XMLElement& parent, const char* name) {
    qv_XMLElement table(parent.IsEmpty() ? nullptr : findChildByName(parent.getElement(), name));
    if (table.IsEmpty() && errs_) errs_->setError(kTableNotFound, name ? name : "");
    return table;
}

qv_XMLElement qv_XMLHelper::createTable(qv_XMLElement& parent, const char* name) { return createChild(parent, name); }

qv_XMLRecordset qv_XMLHelper::getRecordset(qv_XMLElement& table) {
    if (table.IsEmpty()) return qv_XMLRecordset();
    qv_XMLRecordset set(table.getElement()->getChildNodes());
    startRecord(set);
    return set;
}

void qv_XMLHelper::startRecord(qv_XMLRecordset& set) {
    set.setCursor(-1);
    nextRecord(set);
}

void qv_XMLHelper::nextRecord(qv_XMLRecordset& set) {
    DOMNodeList* list = set.getList();
    const int length = list ? static_cast<int>(list->getLength()) : 0;
    int cursor = set.getCursor() + 1;
    while (cursor < length && list->item(static_cast<XMLSize_t>(cursor))->getNodeType() != DOMNode::ELEMENT_NODE) {
        ++cursor;
    }
    set.setCursor(cursor < length ? cursor : length);
}

bool qv_XMLHelper::endRecord(qv_XMLRecordset& set) {
    DOMNodeList* list = set.getList();
    const int length = list ? static_cast<int>(list->getLength()) : 0;
    return set.getCursor() >= length;
}

qv_XMLElement qv_XMLHelper::currRecord(qv_XMLRecordset& set) {
    if (endRecord(set) || set.getCursor() < 0) return qv_XMLElement();
    return qv_XMLElement(set.getList()->item(static_cast<XMLSize_t>(set.getCursor())));
}

qv_XMLElement qv_XMLHelper::appendRecord(qv_XMLElement& table, const char* name) {
    return _appendElement(table, name, u"");
}

void qv_XMLHelper::removeRecord(qv_XMLElement& table, qv_XMLElement& record) { removeChild(table, record); }

std::string qv_XMLHelper::getRecordName(qv_XMLElement& record) { return getName(record); }

bool qv_XMLHelper::isField(qv_XMLElement& record, const char* name) {
    if (record.IsEmpty()) return false;
    qv_strXML text;
    return findRecordFieldByName(record.getElement(), name, text, nullptr, false);
}

bool qv_XMLHelper::_fieldText(qv_XMLElement& record, const char* name, bool required, std::string& text) {
    qv_strXML holder;
    if (record.IsEmpty()) {
        if (required && errs_) errs_->setError(kFieldMissing, name ? name : "");
        return false;
    }
    if (!findRecordFieldByName(record.getElement(), name, holder, errs_, required)) return false;
    text = holder.str();
    return true;
}

std::string qv_XMLHelper::getFieldString(qv_XMLElement& record, const char* name, bool required,
                                         const char* defaultValue) {
    std::string text;
    if (!_fieldText(record, name, required, text)) return defaultValue ? defaultValue : "";
    return text;
}

template <typename T>
T qv_XMLHelper::_typedField(qv_XMLElement& record, const char* name, bool required, T defaultValue,
                            bool (*read)(const std::string&, T&)) {
    std::string text;
    if (!_fieldText(record, name, required, text)) return defaultValue;
    T value{};
    if (!read(text, value)) {
        if (errs_) errs_->setError(kFieldWrongFormat, name ? name : "", text);
        return defaultValue;
    }
    return value;
}

int qv_XMLHelper::getFieldInt(qv_XMLElement& record, const char* name, bool required, int defaultValue) {
    return _typedField<int>(record, name, required, defaultValue, readInt);
}

double qv_XMLHelper::getFieldDouble(qv_XMLElement& record, const char* name, bool required, double defaultValue) {
    return _typedField<double>(record, name, required, defaultValue, readDouble);
}

long qv_XMLHelper::getFieldTime(qv_XMLElement& record, const char* name, bool required, long defaultValue) {
    return _typedField<long>(record, name, required, defaultValue, readLong);
}

bool qv_XMLHelper::getFieldBool(qv_XMLElement& record, const char* name, bool required, bool defaultValue) {
    return _typedField<int>(record, name, required, defaultValue ? 1 : 0, readInt) != 0;
}

void qv_XMLHelper::_setField(qv_XMLElement& record, const char* name, const std::string& text, bool asAttribute) {
    if (record.IsEmpty()) return;
    runReportingFailures(reporter_, Reported::domAndMemory, [&] {
        DOMElement* element = record.getElement();
        qv_XMLstr fieldName(name ? name : "");
        qv_XMLstr value(text);
        if (asAttribute) {
            element->setAttribute(fieldName.x(), value.x());
        } else {
            appendElementWithText(element, fieldName.x(), value.x());
        }
    });
}

void qv_XMLHelper::setFieldString(qv_XMLElement& record, const char* name, const char* value, bool asAttribute) {
    _setField(record, name, value ? value : "", asAttribute);
}

void qv_XMLHelper::setFieldString(qv_XMLElement& record, const char* name, const std::string& value, bool asAttribute) {
    _setField(record, name, value, asAttribute);
}

void qv_XMLHelper::setFieldInt(qv_XMLElement& record, const char* name, int value, bool asAttribute) {
    _setField(record, name, intText(value), asAttribute);
}

void qv_XMLHelper::setFieldDouble(qv_XMLElement& record, const char* name, double value, bool asAttribute) {
    _setField(record, name, realText(value, "%.7f"), asAttribute);
}

void qv_XMLHelper::setFieldTime(qv_XMLElement& record, const char* name, long value, bool asAttribute) {
    _setField(record, name, writeLong(value), asAttribute);
}

void qv_XMLHelper::setFieldBool(qv_XMLElement& record, const char* name, bool value, bool asAttribute) {
    _setField(record, name, value ? "1" : "0", asAttribute);
}

bool qv_XMLHelper::checkElement(qv_XMLElement& element) const { return !element.IsEmpty(); }

}  // namespace kelvrida_internal

// ---- node look-ups -------------------------------------------------------------

using kelvrida_internal::qv_XMLstr;

bool findRecordFieldByName(DOMNode* record, const char* name, kelvrida_internal::qv_strXML& text, qv_errs* errs,
                           bool required) {
    if (record) {
        if (DOMNode* attribute = findAttributeByName(record, name)) {
            text.set(attribute->getNodeValue());
            return true;
        }
        if (DOMNode* child = findChildByName(record, name)) {
            text.set(child->getTextContent());
            return true;
        }
    }
    if (required && errs) errs->setError(kFieldMissing, name ? name : "");
    return false;
}

DOMNode* findAttributeByName(DOMNode* node, const char* name) {
    if (!node) return nullptr;
    DOMNamedNodeMap* attributes = node->getAttributes();
    if (!attributes) return nullptr;
    qv_XMLstr attributeName(name ? name : "");
    return attributes->getNamedItem(attributeName.x());
}

DOMNode* findChildByName(DOMNode* node, const char* name) {
    if (!node) return nullptr;
    qv_XMLstr wanted(name ? name : "");
    for (DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
        if (child->getNodeType() == DOMNode::ELEMENT_NODE && XMLString::equals(child->getNodeName(), wanted.x())) {
            return child;
        }
    }
    return nullptr;
}

DOMNode* findChildByType(DOMNode* node, int nodeType) {
    if (!node) return nullptr;
    for (DOMNode* child = node->getFirstChild(); child; child = child->getNextSibling()) {
        if (static_cast<int>(child->getNodeType()) == nodeType) return child;
    }
    return nullptr;
}
