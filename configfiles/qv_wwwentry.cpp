// One line of the WWW section: parsing and writing back where a database's
// sequence page or report page lives on the web.
#include "qv_wwwentry.h"

#include <cstdio>

namespace quelto_varnhal {

namespace {

struct PageKind {
    WWW_TYPE type;
    const char* suffix;
};

// getStringName searches these rows by type, so their order does not matter, but a type without a
// row would give a key that ends in the underscore.
const PageKind kPageKinds[] = {
    {WWW_SEQ, "SEQ"},
    {WWW_REP, "REP"},
};

// Building a std::string from a null pointer is undefined, so the text setters go through here and
// store null as empty text.
std::string textOf(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

qv_wwwentry::qv_wwwentry() { defaultValues(); }

qv_wwwentry::qv_wwwentry(const qv_wwwentry& src) {
    defaultValues();
    copyFrom(&src);
}

qv_wwwentry::~qv_wwwentry() {}

qv_wwwentry& qv_wwwentry::operator=(const qv_wwwentry& src) {
    copyFrom(&src);
    return *this;
}

void qv_wwwentry::defaultValues() {
    name_.clear();
    type_ = WWW_SEQ;
    parseRule_ = -1;
    hostName_ = "localhost";
    portNumber_ = 80;
    path_.clear();
}

// src must not be null, since it is dereferenced unless it is this object. Fields are copied one
// by one, so a new one has to be added here or copies will lose it.
void qv_wwwentry::copyFrom(const qv_wwwentry* src) {
    if (src == this) return;
    name_ = src->name_;
    type_ = src->type_;
    parseRule_ = src->parseRule_;
    hostName_ = src->hostName_;
    portNumber_ = src->portNumber_;
    path_ = src->path_;
}

std::string qv_wwwentry::getName() const { return name_; }
void qv_wwwentry::setName(const char* name) { name_ = textOf(name); }
WWW_TYPE qv_wwwentry::getType() const { return type_; }
void qv_wwwentry::setType(WWW_TYPE type) { type_ = type; }
int qv_wwwentry::getParseRule() const { return parseRule_; }
void qv_wwwentry::setParseRule(int rule) { parseRule_ = rule; }
std::string qv_wwwentry::getHostName() const { return hostName_; }
void qv_wwwentry::setHostName(const char* host) { hostName_ = textOf(host); }
int qv_wwwentry::getPortNumber() const { return portNumber_; }
void qv_wwwentry::setPortNumber(int port) { portNumber_ = port; }
std::string qv_wwwentry::getPath() const { return path_; }
void qv_wwwentry::setPath(const char* path) { path_ = textOf(path); }

// Builds the key of the line: the name "nr" with type WWW_SEQ gives "nr_SEQ".
std::string qv_wwwentry::getStringName() const {
    std::string key = name_ + "_";
    for (const PageKind& kind : kPageKinds) {
        if (kind.type == type_) key += kind.suffix;
    }
    return key;
}

std::string qv_wwwentry::getStringValue() const {
    // Sixteen bytes hold any 32-bit int: -2147483648 takes 11 characters plus the ending NUL.
    char rule[16];
    char port[16];
    std::snprintf(rule, sizeof rule, "%d", parseRule_);
    std::snprintf(port, sizeof port, "%d", portNumber_);
    // Tabs separate the quoted fields, in the order rule, host, port, path; a default entry gives
    // "-1", "localhost", "80" and "".
    return std::string("\"") + rule + "\"\t\"" + hostName_ + "\"\t\"" + port + "\"\t\"" + path_ + "\"";
}

}  // namespace quelto_varnhal
