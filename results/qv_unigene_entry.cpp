// One cluster of a UniGene data file: reading its lines and holding its ID,
// texts, chromosome and member gi numbers.
#include "qv_unigene_entry.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "numbers.h"
#include "posix_io.h"
#include "qv_unigene.h"

namespace quelto_varnhal {

namespace {

// A line is read in pieces of at most this many characters; a longer line
// continues as further pieces, each taken as a line of its own.
constexpr int LINE_PIECE_CHARS = 9999;

const char* const ENTRY_END = "//";

}  // namespace

qv_unigene_entry::qv_unigene_entry(FILE* file, qv_unigene& index) {
    if (file == nullptr) return;
    char line[LINE_PIECE_CHARS + 1];
    while (kelvrida_internal::readLineFromStream(file, line, sizeof line) != nullptr) {
        if (strncmp(line, ENTRY_END, strlen(ENTRY_END)) == 0) break;
        char* lineFeed = strchr(line, '\n');
        if (lineFeed != nullptr) *lineFeed = '\0';
        readLine(line, index);
    }
}

void qv_unigene_entry::readLine(const char* line, qv_unigene& index) {
    // The text lines of an entry and the field each fills, tested in this
    // order before CHROMOSOME and SEQUENCE; the first key that matches decides.
    static const struct {
        const char* key;
        std::string qv_unigene_entry::*field;
    } textKeys[] = {
        {"ID", &qv_unigene_entry::id_},
        {"TITLE", &qv_unigene_entry::title_},
        {"GENE", &qv_unigene_entry::gene_},
        {"CYTOBAND", &qv_unigene_entry::cytoband_},
        {"LOCUSLINK", &qv_unigene_entry::locusLink_},
        {"EXPRESS", &qv_unigene_entry::express_},
    };
    for (const auto& k : textKeys) {
        if (getString(line, k.key, static_cast<int>(strlen(k.key)), this->*(k.field))) return;
    }
    static const char chromosomeKey[] = "CHROMOSOME";
    if (getLong(line, chromosomeKey, static_cast<int>(strlen(chromosomeKey)), chromosome_)) return;
    static const char sequenceKey[] = "SEQUENCE";
    unsigned long gi = 0;
    if (getGInum(line, sequenceKey, static_cast<int>(strlen(sequenceKey)), gi)) {
        gis_.push_back(gi);
        index.addAccessionUnigenePair(this, gi);
    }
}

bool qv_unigene_entry::getString(const char* line, const char* key, int keyLength, std::string& value) {
    if (line == nullptr || key == nullptr || keyLength < 0 || strncmp(line, key, static_cast<size_t>(keyLength)) != 0)
        return false;
    const char* text = line + strnlen(line, static_cast<size_t>(keyLength));
    while (*text == ' ' || *text == '\t') ++text;
    value = text;
    return true;
}

bool qv_unigene_entry::getLong(const char* line, const char* key, int keyLength, long& value) {
    std::string text;
    if (!getString(line, key, keyLength, text)) return false;
    // Leading blanks, a sign and decimal digits, saturated; 0 for no number.
    long read = 0;
    value = kelvrida_internal::readNumber(text.c_str(), read) ? read : 0;
    return true;
}

bool qv_unigene_entry::getGInum(const char* line, const char* key, int keyLength, unsigned long& value) {
    if (line == nullptr || key == nullptr || keyLength < 0 || strncmp(line, key, static_cast<size_t>(keyLength)) != 0)
        return false;
    static const char marker[] = "NID=g";
    const char* found = strstr(line + strnlen(line, static_cast<size_t>(keyLength)), marker);
    if (found == nullptr) return false;
    const char* digits = found + strlen(marker);
    if (!isdigit(static_cast<unsigned char>(*digits))) return false;
    unsigned long read = 0;
    kelvrida_internal::readNumber(digits, read);  // saturates on overflow
    value = read;
    return true;
}

}  // namespace quelto_varnhal
