// Reading and writing the Processor section of the configuration file.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv_databaseoptions.h"
#include "qv_datfile.h"
#include "qv_error_codes.h"
#include "string_helpers.h"

namespace quelto_varnhal {

namespace {

const char* const kProcessorSetKey = "ProcessorSet";
const int kProcessorSetKeyLength = 12;
// The CPU list of a "ProcessorSet" line starts one separator character after
// the key.
const size_t kProcessorSetListStart = 13;

// Separators of the CPU lists. "=" separates in the "ProcessorSet" list too,
// so that "ProcessorSet = 0, 1" names the CPUs 0 and 1.
const char* const kProcessorSetSeparators = "=, \r\n";
const char* const kDatabaseNameEnd = " =";
const char* const kThreadListSeparators = "=, \r\n";

// Where a stored line of this section splits into name, delimiter and value:
// like every keyed section at blanks, tabs and colons, and also at "=", so
// that "ProcessorSet=0,1" and "DB1=0,1" are found again by their key and a
// change rewrites them instead of adding a second line.
const char* const kLineDelimiters = " \t:=";

// A CPU number from the start of a token: an optional sign, then digits up
// to the first other character; no digits count as 0. Saturates to the int
// range.
int tokenNumber(const std::string& token) {
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i) {
        value = value * 10 + (token[i] - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    return static_cast<int>(value);
}

// Splits a text into its non-empty tokens at any of the separators.
std::vector<std::string> splitTokens(const char* text, const char* separators) {
    std::vector<std::string> tokens;
    const char* p = text;
    while (*p != '\0') {
        p += std::strspn(p, separators);
        if (*p == '\0') break;
        const size_t length = std::strcspn(p, separators);
        tokens.emplace_back(p, length);
        p += length;
    }
    return tokens;
}

// Stores one line as read, NUL bytes included. Comment and blank lines are
// stored as every keyed section stores them; any other line splits after its
// key, its delimiter being the whole run of blanks, tabs, colons and "="
// there.
void storeLine(qv_processoroptions& section, const std::string& raw) {
    const size_t indent = std::min(raw.find_first_not_of(" \t"), raw.size());
    std::string rest = raw.substr(indent);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.pop_back();
    const size_t nameLength = std::min(rest.find_first_of(kLineDelimiters), rest.size());
    if (rest.empty() || rest[0] == '#' || nameLength == 0) {
        section.appendText(raw, false);
        return;
    }
    const size_t valueStart = std::min(rest.find_first_not_of(kLineDelimiters, nameLength), rest.size());
    const std::string name = rest.substr(0, nameLength);
    const std::string delimiter = rest.substr(nameLength, valueStart - nameLength);
    const std::string value = rest.substr(valueStart);
    section.appendIndentedProperty(raw.substr(0, indent), name, value, delimiter, false);
}

}  // namespace

void qv_datfile::get_processors(void* stream) {
    qv_processoroptions& section = processorOptions_;
    section.setSectionAvailable(true);

    std::string raw;
    while (_readLine(stream, raw)) {
        if (kelvrida_internal::queltoStrnicmp(raw.c_str(), "end", 3) == 0) break;
        storeLine(section, raw);

        std::vector<char> buffer(raw.c_str(), raw.c_str() + std::strlen(raw.c_str()) + 1);
        char* line = buffer.data();
        kelvrida_internal::stripTrailingSpaces(line);
        if (line[0] == '#' || kelvrida_internal::isEmptyLine(line)) continue;

        if (kelvrida_internal::queltoStrnicmp(line, kProcessorSetKey, kProcessorSetKeyLength) == 0) {
            if (std::strlen(line) <= kProcessorSetListStart) continue;
            for (const std::string& token : splitTokens(line + kProcessorSetListStart, kProcessorSetSeparators)) {
                section.processorSet_.push_back(tokenNumber(token));
            }
            continue;
        }

        const char* nameStart = line + std::strspn(line, kDatabaseNameEnd);
        const size_t nameLength = std::strcspn(nameStart, kDatabaseNameEnd);
        const std::string name(nameStart, nameLength);
        const int index = databases_.findDatabase(name.c_str());
        if (index < 0) {
            getErrorHandler()->setError(kErrInvalidSectionLine, fileName_, name);
            continue;
        }
        const int threads = databases_.getDatabase(index)->getNumberOfThreads();

        qv_dbprocessors* record = new qv_dbprocessors();
        record->setName(name.c_str());
        for (const std::string& token : splitTokens(nameStart + nameLength, kThreadListSeparators)) {
            if (record->getNumberOfThreads() >= threads) {
                getErrorHandler()->setError(kErrTooManyThreads, fileName_, threads, name);
                break;
            }
            record->appendThreadProcessorID(tokenNumber(token));
        }
        section.databases_.push_back(record);
    }
}

void qv_datfile::save_processors(void* file) {
    _writeKeyedSection(file, "Processor", processorOptions_, kWholeSection);
}

}  // namespace quelto_varnhal
