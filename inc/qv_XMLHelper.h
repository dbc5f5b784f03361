// Access to one XML file of the security store for one read or one write:
// starts the XML library once per process, parses with schema validation
// (no external entity or DTD is fetched; only the security schema is served),
// builds documents with the security files' envelope, writes them whole, and
// turns every library failure into a coded error in the caller's error list.
#pragma once

#include <string>
#include <sys/types.h>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/util/PanicHandler.hpp>

#include "qv_XMLElement.h"
#include "qv_XMLErrorReporter.h"
#include "qv_XMLInitializer.h"
#include "qv_XMLMemHandler.h"
#include "qv_XMLRecordset.h"
#include "qv_errs.h"
#include "qv_strXML.h"

namespace kelvrida_internal {

class qv_XMLEntityGuard;

// The largest security files the parser is given. A larger file is refused
// as one that cannot be loaded, on the size its open descriptor reports,
// before a byte of it is read: the files this system writes are far smaller,
// so a planted one costs neither gigabytes nor minutes.
constexpr off_t kSessionFileSizeLimit = off_t(1) << 20;  // a session file: 1 MiB
constexpr off_t kStoreFileSizeLimit = off_t(64) << 20;   // user, group, task and options files: 64 MiB

class qv_XMLHelper {
public:
    explicit qv_XMLHelper(quelto_varnhal::qv_errs* errs);
    virtual ~qv_XMLHelper();
    qv_XMLHelper(const qv_XMLHelper&) = delete;
    qv_XMLHelper& operator=(const qv_XMLHelper&) = delete;

    // True while the library reported no error and the caller's list is valid.
    bool isValid() const;

    // The library stays started from the first qv_XMLHelper to the end of the
    // process, and nothing is registered to run at exit. A host program that
    // wants its memory back sooner (or unloads the code) calls this once no
    // qv_XMLHelper is alive: it stops the library, which the next
    // qv_XMLHelper starts again. False, stopping nothing, while one is alive.
    static bool stopLibrary();

    // Reading. A file larger than kStoreFileSizeLimit is refused unread.
    bool parseFile(const char* fileName, const char* externalSchemaLocation);
    bool parseFile(const char* fileName);
    // The file `name` (one path step) of the folder `folderPath`, which may
    // itself be reached through a symbolic link: the file is opened relative
    // to the folder's descriptor and never through a link of its own, and
    // refused unread when it is larger than `maxBytes`. Messages name it as
    // folderPath followed by name.
    bool parseFileIn(const char* folderPath, const std::string& name, const char* externalSchemaLocation,
                     off_t maxBytes);
    bool parseBuffer(const char* bufferId, const char* buffer, int length);
    qv_XMLElement getRoot();

    // Building and writing.
    qv_XMLElement createRootSchema(const char* rootName, const char* namespaceUri, const char* prefix,
                                   const char* schemaLocation, const char* majorVersion, const char* minorVersion);
    qv_XMLElement createRootNoNamespaceSchema(const char* rootName, const char* noNamespaceSchemaLocation);
    qv_XMLElement createRootDTD(const char* rootName, const char* doctypeName, const char* systemId);
    bool writeFile(const char* fileName);
    // Writes the built document as the new file `name` (one path step) of the
    // folder `folderPath`, never replacing anything: the bytes are written
    // whole into an unnamed temporary file in that folder and linked under
    // the name, so the name shows the whole file or nothing. A new file gets
    // `newFileMode` (-1: what a plain create gives). When the name is taken,
    // false with `nameTaken` set and nothing recorded; other failures record
    // 2049 as writeFile does.
    bool createFileIn(const char* folderPath, const std::string& name, int newFileMode, bool& nameTaken);

    // Elements and values.
    int getChildrenNumber(qv_XMLElement& element, const char* tag);
    bool isChildElement(qv_XMLElement& element, const char* tag, int n);
    qv_XMLElement getChild(qv_XMLElement& element, const char* tag, int n);
    qv_XMLElement createChild(qv_XMLElement& parent, const char* name);
    void removeChild(qv_XMLElement& parent, qv_XMLElement& child);
    std::string getName(qv_XMLElement& element);

    // The element's text content without the one blank that createChild puts
    // ahead of every value (text elements of the security schema keep their
    // white space, so every stored text reads back exactly).
    std::string getValueString(qv_XMLElement& element);
    // The typed getters read the text content as the parser delivered it.
    int getValueInt(qv_XMLElement& element);
    double getValueDouble(qv_XMLElement& element);
    long getValueTime(qv_XMLElement& element);
    bool getValueBool(qv_XMLElement& element);

    void setValueString(qv_XMLElement& element, const char* value);
    void setValueString(qv_XMLElement& element, const std::string& value);
    void setValueInt(qv_XMLElement& element, int value);
    void setValueDouble(qv_XMLElement& element, double value);
    void setValueTime(qv_XMLElement& element, long value);
    void setValueBool(qv_XMLElement& element, bool value);

    // Tables, records and fields.
    qv_XMLElement getTable(qv_XMLElement& parent, const char* name);
    qv_XMLElement createTable(qv_XMLElement& parent, const char* name);
    qv_XMLRecordset getRecordset(qv_XMLElement& table);
    void startRecord(qv_XMLRecordset& set);
    void nextRecord(qv_XMLRecordset& set);
    bool endRecord(qv_XMLRecordset& set);
    qv_XMLElement currRecord(qv_XMLRecordset& set);
    qv_XMLElement appendRecord(qv_XMLElement& table, const char* name);
    void removeRecord(qv_XMLElement& table, qv_XMLElement& record);
    std::string getRecordName(qv_XMLElement& record);

    bool isField(qv_XMLElement& record, const char* name);
    std::string getFieldString(qv_XMLElement& record, const char* name, bool required, const char* defaultValue);
    int getFieldInt(qv_XMLElement& record, const char* name, bool required, int defaultValue);
    double getFieldDouble(qv_XMLElement& record, const char* name, bool required, double defaultValue);
    long getFieldTime(qv_XMLElement& record, const char* name, bool required, long defaultValue);
    bool getFieldBool(qv_XMLElement& record, const char* name, bool required, bool defaultValue);

    void setFieldString(qv_XMLElement& record, const char* name, const char* value, bool asAttribute);
    void setFieldString(qv_XMLElement& record, const char* name, const std::string& value, bool asAttribute);
    void setFieldInt(qv_XMLElement& record, const char* name, int value, bool asAttribute);
    void setFieldDouble(qv_XMLElement& record, const char* name, double value, bool asAttribute);
    void setFieldTime(qv_XMLElement& record, const char* name, long value, bool asAttribute);
    void setFieldBool(qv_XMLElement& record, const char* name, bool value, bool asAttribute);

    bool checkElement(qv_XMLElement& element) const;

private:
    struct DocumentFile;
    bool _parse(const DocumentFile* file, const char* externalSchemaLocation, const char* bufferId, const char* buffer,
                int length);
    void _releaseDocument();
    xercesc::DOMDocument* _newDocument(const char* namespaceUri, const char* qualifiedName, const char* doctypeName,
                                       const char* systemId);
    bool _serialize(std::string& out);
    // Finds a field's text; false (and 2052 when required) when it is missing.
    // A field read with `read` (text to T); the default when it is missing
    // or does not read, the latter reported as a wrong format.
    template <typename T>
    T _typedField(qv_XMLElement& record, const char* name, bool required, T defaultValue,
                  bool (*read)(const std::string&, T&));
    bool _fieldText(qv_XMLElement& record, const char* name, bool required, std::string& text);
    void _setField(qv_XMLElement& record, const char* name, const std::string& text, bool asAttribute);
    // Appends to `parent` a new element of that name holding the one text
    // node `text`; an empty element when it fails (recorded).
    qv_XMLElement _appendElement(qv_XMLElement& parent, const char* name, const XMLCh* text);

    qv_XMLMemHandler memHandler_;
    qv_XMLInitializer initializer_;
    xercesc::MemoryManager* memoryManager_;
    xercesc::PanicHandler* panicHandler_;
    qv_XMLErrorReporter reporter_;
    quelto_varnhal::qv_errs* errs_;     // not owned
    xercesc::XercesDOMParser* parser_;  // owned; owns its parsed document
    xercesc::DOMDocument* document_;    // owned; the built document
    qv_XMLEntityGuard* entityGuard_;    // owned; refuses external entities
};

}  // namespace kelvrida_internal

// Node look-ups shared by the access layer and its users.
bool findRecordFieldByName(xercesc::DOMNode* record, const char* name, kelvrida_internal::qv_strXML& text,
                           quelto_varnhal::qv_errs* errs, bool required);
xercesc::DOMNode* findAttributeByName(xercesc::DOMNode* node, const char* name);
xercesc::DOMNode* findChildByName(xercesc::DOMNode* node, const char* name);
xercesc::DOMNode* findChildByType(xercesc::DOMNode* node, int nodeType);
