// Reading and writing the WWW section of the configuration file.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "numbers.h"
#include "qv_datfile.h"
#include "qv_error_codes.h"
#include "string_helpers.h"

namespace quelto_varnhal {

namespace {

struct PageKindWord {
    const char* word;  // the three characters after the last "_" of the key
    WWW_TYPE type;
};

const PageKindWord kPageKindWords[] = {
    {"SEQ", WWW_SEQ},
    {"REP", WWW_REP},
};

bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

const char* skipBlanksAndTabs(const char* p) {
    while (isBlankOrTab(*p)) ++p;
    return p;
}

// First blank or tab at or after p; null when there is none.
const char* findBlankOrTab(const char* p) {
    const char* hit = std::strpbrk(p, " \t");
    return hit;
}

// A decimal integer at p (leading white space allowed); saturates to the
// int range. False when there is no number.
bool readInteger(const char* p, int* value) { return kelvrida_internal::readNumber(p, *value); }

// Steps over blanks and tabs and one opening quote (whatever character stands
// there). Null when the line ends first.
const char* openQuotedValue(const char* p) {
    p = skipBlanksAndTabs(p);
    if (*p == '\0') return nullptr;
    return p + 1;
}

// A quoted number: the value starts after the opening character, the closing
// quote is the next double quote after it. Answers the position after the
// closing quote, or null.
const char* readQuotedNumber(const char* p, int* value) {
    const char* start = openQuotedValue(p);
    if (start == nullptr || !readInteger(start, value)) return nullptr;
    const char* close = std::strchr(start, '"');
    return close ? close + 1 : nullptr;
}

// A quoted text: from after the opening character up to the next double
// quote. Answers the position after the closing quote, or null.
const char* readQuotedText(const char* p, std::string* text) {
    const char* start = openQuotedValue(p);
    if (start == nullptr) return nullptr;
    const char* close = std::strchr(start, '"');
    if (close == nullptr) return nullptr;
    text->assign(start, static_cast<size_t>(close - start));
    return close + 1;
}

// The "_" that ends the database name: the first one, moved on to each next
// "_" that stands before the first blank or tab following the current one.
const char* findNameEnd(const char* line) {
    const char* cur = std::strchr(line, '_');
    if (cur == nullptr) return nullptr;
    for (;;) {
        const char* next = std::strchr(cur + 1, '_');
        if (next == nullptr) break;
        const char* gap = findBlankOrTab(cur + 1);
        if (gap != nullptr && gap < next) break;
        cur = next;
    }
    return cur;
}

// Parses one WWW line (trailing blanks, tabs, CR and LF already removed):
// name_TYPE, then the parse rule, host name, port number and path, each in
// double quotes. False when the line is faulty.
bool parseWWWLine(const char* line, qv_wwwentry* entry) {
    const char* nameEnd = findNameEnd(line);
    if (nameEnd == nullptr) return false;
    const char* typeWord = nameEnd + 1;
    const char* afterKey = findBlankOrTab(typeWord);
    if (afterKey == nullptr) return false;

    const PageKindWord* kind = nullptr;
    for (const PageKindWord& candidate : kPageKindWords) {
        if (std::strncmp(typeWord, candidate.word, 3) == 0) kind = &candidate;
    }
    if (kind == nullptr) return false;

    int rule = 0;
    int port = 0;
    std::string host;
    std::string path;
    const char* p = readQuotedNumber(afterKey, &rule);
    if (p != nullptr) p = readQuotedText(p, &host);
    if (p != nullptr) p = readQuotedNumber(p, &port);
    if (p != nullptr) p = readQuotedText(p, &path);
    if (p == nullptr) return false;

    entry->setName(std::string(line, static_cast<size_t>(nameEnd - line)).c_str());
    entry->setType(kind->type);
    entry->setParseRule(rule);
    entry->setHostName(host.c_str());
    entry->setPortNumber(port);
    entry->setPath(path.c_str());
    return true;
}

}  // namespace

void qv_datfile::get_www(void* stream) {
    qv_wwwoptions& www = wwwOptions_;
    www.setSectionAvailable(true);

    std::string raw;
    while (_readLine(stream, raw)) {
        if (std::strncmp(raw.c_str(), "end", 3) == 0) break;
        www.appendText(raw, false);
        const int storedLine = www.getNumberOfProperties() - 1;

        std::vector<char> buffer(raw.c_str(), raw.c_str() + std::strlen(raw.c_str()) + 1);
        char* line = buffer.data();
        kelvrida_internal::stripTrailingSpaces(line);
        if (line[0] == '#' || kelvrida_internal::isEmptyLine(line)) continue;

        qv_wwwentry entry;
        if (!parseWWWLine(line, &entry)) {
            getErrorHandler()->setError(kErrWwwLine, fileName_, line);
            continue;
        }
        www.appendEntryForLine(&entry, storedLine);
    }
}

void qv_datfile::save_www(void* file) { _writeKeyedSection(file, "WWW", wwwOptions_, kWholeSection); }

}  // namespace quelto_varnhal
