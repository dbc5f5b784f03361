// Reading and writing the numbered taxonomy sections, and reading the text
// form of a taxonomy parse rule.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "numbers.h"
#include "qv_datfile.h"
#include "qv_error_codes.h"
#include "qv_parserule_plus.h"
#include "qv_taxonomyrules.h"
#include "string_helpers.h"

namespace {

// Reads numbered taxonomy sections into rule objects and writes them back as keyed text.
// get_taxonomy_rules checks the section number, registers a new object under it, stores the lines
// up to the end line as read, and passes those that are neither comment nor blank to a
// taxonomy_section_reader. The reader finds a handler by keyword in a table, and the handler fills
// its part of the section; faults go to the error handler and reading goes on. A TaxID clash can
// be judged only after the last line, so finish must follow the loop. Rules with a species type
// and CHOP flags are parsed by get_parse_rule_plus.
const char kSectionName[] = "TAXONOMY_";
// Must stay equal to the length of kSectionName without its NUL: the section number is read from
// this offset, so "TAXONOMY_12" gives 12.
const int kSectionNameLength = 9;
// CR and LF are not separators here, so splitWords relies on the caller having stripped the line
// end; otherwise it would stick to the last word.
const char kWordSeparators[] = " ,\t";

void stripTrailingBlanks(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
}

// The cast matters for bytes above 127: std::isspace is undefined for negative values other than
// EOF, and plain char may be signed.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The integer after the first word of the line, as a scan of "%*s %d" finds
// it; false when there is none.
bool intAfterFirstWord(const std::string& line, int* value) {
    // For "TaxID 9606" p passes "TaxID" and the blank and stops at the "9". In "TaxID=9606" there
    // is no white space, so the whole text counts as the first word and nothing is left to read.
    size_t p = 0;
    while (p < line.size() && isSpace(line[p])) ++p;
    if (p == line.size()) return false;
    while (p < line.size() && !isSpace(line[p])) ++p;
    while (p < line.size() && isSpace(line[p])) ++p;
    // p may equal line.size() here; c_str() is NUL-terminated, so the pointer then refers to an
    // empty string and stays valid.
    return kelvrida_internal::readNumber(line.c_str() + p, *value);
}

// Runs of separators count as one, so "a, ,b" gives "a" and "b" and no empty word.
std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    size_t p = 0;
    while (true) {
        p = text.find_first_not_of(kWordSeparators, p);
        if (p == std::string::npos) break;
        const size_t end = text.find_first_of(kWordSeparators, p);
        words.push_back(text.substr(p, end == std::string::npos ? std::string::npos : end - p));
        // end is npos after the last word; the next find_first_not_of from npos finds nothing,
        // which ends the loop.
        p = end;
    }
    return words;
}

std::string upperCased(std::string word) {
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word;
}

std::string skipBlanksAndTabs(const std::string& text) {
    const size_t p = text.find_first_not_of(" \t");
    return p == std::string::npos ? std::string() : text.substr(p);
}

// The size test is needed because substr throws when its start lies beyond the end, as it would
// for a bare keyword when readWordList asks for the text one character further on.
std::string restAfter(const std::string& line, size_t length) {
    return line.size() > length ? line.substr(length) : std::string();
}

// Prefixes accepted in file lists, with the format they stand for.
struct FilePrefix {
    const char* prefix;
    // Held as int because the same table type carries species formats and node formats;
    // readFileList casts it back to the enum its record takes.
    int format;
};
// The entry with a null prefix ends the table. findPrefix has no other bound, so it must stay
// last.
const FilePrefix kSpeciesPrefixes[] = {
    {"NCBI:", quelto_varnhal::TAX_SPECIES_NCBI},
    {"GI2TAXID:", quelto_varnhal::TAX_SPECIES_GI2TAXID},
    {"SWISSPROT:", quelto_varnhal::TAX_SPECIES_SWISSPROT},
    {"PDB:", quelto_varnhal::TAX_SPECIES_PDB},
    {nullptr, 0},
};
// GI2TAXID: is left out, so such a word in a StrStrFiles line is reported as a faulty entry.
const FilePrefix kStrStrPrefixes[] = {
    {"NCBI:", quelto_varnhal::TAX_SPECIES_NCBI},
    {"SWISSPROT:", quelto_varnhal::TAX_SPECIES_SWISSPROT},
    {"PDB:", quelto_varnhal::TAX_SPECIES_PDB},
    {nullptr, 0},
};
const FilePrefix kNodePrefixes[] = {
    {"NCBI:", quelto_varnhal::TAX_NODE_NCBI},
    {nullptr, 0},
};

// Compares over the length of the prefix only, so whatever follows it in the word is the file
// name. Null means that no prefix of this table fits.
const FilePrefix* findPrefix(const FilePrefix* table, const std::string& word) {
    for (const FilePrefix* f = table; f->prefix != nullptr; ++f) {
        const int length = static_cast<int>(std::strlen(f->prefix));
        if (kelvrida_internal::queltoStrnicmp(word.c_str(), f->prefix, length) == 0) return f;
    }
    return nullptr;
}

// Species type names of the text form of a taxonomy parse rule, in the
// order they are tried (compared with case).
struct RuleTypeName {
    const char* name;
    quelto_varnhal::TAX_SPECIES_FORMAT type;
};
// No name is the beginning of another, so the order does not change the result. An entry that
// began with another one would have to come before it, since the search stops at the first hit.
const RuleTypeName kRuleTypeNames[] = {
    {"NCBI", quelto_varnhal::TAX_SPECIES_NCBI},
    {"GI2TAXID", quelto_varnhal::TAX_SPECIES_GI2TAXID},
    {"SWISSPROT", quelto_varnhal::TAX_SPECIES_SWISSPROT},
    {"PDB", quelto_varnhal::TAX_SPECIES_PDB},
};

// CHOP letters and the flag bit each one adds.
struct ChopFlag {
    char letter;
    unsigned int bit;
};
// Letters must be upper case: get_parse_rule_plus raises each input letter before it looks here.
const ChopFlag kChopFlags[] = {
    {'P', quelto_varnhal::qv_parserule_plus::CHOP_P},
    {'S', quelto_varnhal::qv_parserule_plus::CHOP_S},
    {'W', quelto_varnhal::qv_parserule_plus::CHOP_W},
};

}  // namespace

namespace kelvrida_internal {

using quelto_varnhal::qv_datfile;
using quelto_varnhal::qv_errs;
using quelto_varnhal::qv_parserule;
using quelto_varnhal::qv_parserule_plus;
using quelto_varnhal::qv_taxnodesfiles;
using quelto_varnhal::qv_taxonomyrules;
using quelto_varnhal::qv_taxspeciesfiles;

// Interprets the key lines of one taxonomy section as they are read.
class taxonomy_section_reader {
public:
    // Keeps references to both arguments, so the file object and the section must outlive the
    // reader.
    taxonomy_section_reader(qv_datfile& dat, qv_taxonomyrules& section)
        : dat_(dat), section_(section), errs_(dat.getErrorHandler()), file_(dat.getFileName()) {}

    // One key line, trailing blanks removed.
    void handleLine(const std::string& line);
    // Checks the section once its end line was read.
    void finish();

private:
    // A handler answers whether the line, as read, clashes with a TaxID.
    typedef bool (taxonomy_section_reader::*Handler)(const std::string& line, size_t keyLength);
    struct Keyword {
        const char* key;
        Handler handler;
        // Combined with the handler's answer: a clash is noted only when this is true and the
        // handler returns true as well.
        bool clashesWithTaxId;
    };
    static const Keyword kKeywords[];

    bool enabled(const std::string& line, size_t);
    bool identifier(const std::string& line, size_t keyLength);
    bool errorLevel(const std::string& line, size_t);
    bool fromRefFile(const std::string& line, size_t);
    bool concatRefFileLines(const std::string& line, size_t);
    bool descriptionLineSep(const std::string& line, size_t);
    bool gencodeFiles(const std::string& line, size_t keyLength);
    bool taxId(const std::string& line, size_t);
    bool mitochondrialTranslation(const std::string& line, size_t);
    bool srcDatabaseRule(const std::string& line, size_t);
    bool doThisRuleFirst(const std::string& line, size_t);
    bool accFromSpeciesLine(const std::string& line, size_t);
    bool speciesFiles(const std::string& line, size_t keyLength);
    bool strStrFiles(const std::string& line, size_t keyLength);
    bool nodesFiles(const std::string& line, size_t keyLength);
    bool perDatabaseRule(const std::string& line, size_t keyLength);
    bool defaultRule(const std::string& line, size_t keyLength);
    bool strStrRule(const std::string& line, size_t keyLength);
    bool noBreakDescLineIf(const std::string& line, size_t keyLength);
    bool prefixRemoves(const std::string& line, size_t keyLength);
    bool suffixRemoves(const std::string& line, size_t keyLength);
    bool quickRefSearch(const std::string& line, size_t keyLength);

    void readQuotedRule(const std::string& line, qv_parserule& rule);
    void readRulePlus(const std::string& line, size_t keyLength, qv_parserule_plus& rule);
    template <typename Record, typename Format>
    void readFileList(const std::string& line, size_t keyLength, const FilePrefix* accepted,
                      std::vector<std::unique_ptr<Record>>& list);
    void readWordList(const std::string& line, size_t keyLength, std::vector<std::string>& list, const char* before,
                      const char* after, size_t limit, int limitCode);

    qv_datfile& dat_;
    qv_taxonomyrules& section_;
    qv_errs* errs_;
    std::string file_;
    // Set by a TaxID line even when no number could be read from it.
    bool hasTaxId_ = false;
    bool hasClash_ = false;
    // The first clashing line, kept as the text for the error message; later ones are not
    // recorded.
    std::string firstClash_;
};

const taxonomy_section_reader::Keyword taxonomy_section_reader::kKeywords[] = {
    {"Enabled", &taxonomy_section_reader::enabled, false},
    {"Identifier", &taxonomy_section_reader::identifier, false},
    {"ErrorLevel", &taxonomy_section_reader::errorLevel, false},
    {"FromRefFile", &taxonomy_section_reader::fromRefFile, true},
    {"ConcatRefFileLines", &taxonomy_section_reader::concatRefFileLines, false},
    {"DescriptionLineSep", &taxonomy_section_reader::descriptionLineSep, false},
    {"GencodeFiles", &taxonomy_section_reader::gencodeFiles, false},
    {"TaxID", &taxonomy_section_reader::taxId, false},
    {"MitochondrialTranslation", &taxonomy_section_reader::mitochondrialTranslation, false},
    {"SrcDatabaseRule", &taxonomy_section_reader::srcDatabaseRule, true},
    {"DoThisRuleFirst", &taxonomy_section_reader::doThisRuleFirst, true},
    {"AccFromSpeciesLine", &taxonomy_section_reader::accFromSpeciesLine, true},
    {"SpeciesFiles", &taxonomy_section_reader::speciesFiles, false},
    {"StrStrFiles", &taxonomy_section_reader::strStrFiles, true},
    {"NodesFiles", &taxonomy_section_reader::nodesFiles, false},
    {"RULE_", &taxonomy_section_reader::perDatabaseRule, false},
    {"DefaultRule", &taxonomy_section_reader::defaultRule, true},
    {"StrStrRule", &taxonomy_section_reader::strStrRule, true},
    {"NoBreakDescLineIf", &taxonomy_section_reader::noBreakDescLineIf, true},
    {"PrefixRemoves", &taxonomy_section_reader::prefixRemoves, true},
    {"SuffixRemoves", &taxonomy_section_reader::suffixRemoves, true},
    {"QuickRefSearch", &taxonomy_section_reader::quickRefSearch, true},
};

// Keys are compared over their own length and the first match wins, so a new key that begins with
// an existing one must stand before it in the table. A line that matches no key changes nothing in
// the rules, but the caller has already stored its text.
void taxonomy_section_reader::handleLine(const std::string& line) {
    for (const Keyword& k : kKeywords) {
        const size_t length = std::strlen(k.key);
        if (queltoStrnicmp(line.c_str(), k.key, static_cast<int>(length)) != 0) continue;
        // The handler call must stay on the left of &&: with the flag first, keys marked false
        // would never have their handler run.
        const bool clashes = (this->*k.handler)(line, length) && k.clashesWithTaxId;
        if (clashes && !hasClash_) {
            hasClash_ = true;
            firstClash_ = line;
        }
        return;
    }
}

// TaxID and the clashing keys may come in either order, so the test waits until all lines are
// read. It reports at most one error per section.
void taxonomy_section_reader::finish() {
    if (hasTaxId_ && hasClash_) errs_->setError(quelto_varnhal::kErrTaxonomyTaxIdClash, file_, firstClash_);
}

bool taxonomy_section_reader::enabled(const std::string& line, size_t) {
    int v = 0;
    // Assigned on every such line, so a missing number or any value but 1 switches the section
    // off, even if an earlier line had switched it on.
    section_.enabled_ = intAfterFirstWord(line, &v) && v == 1;
    return true;
}

bool taxonomy_section_reader::identifier(const std::string& line, size_t keyLength) {
    const std::string rest = skipBlanksAndTabs(restAfter(line, keyLength));
    // Inner blanks stay: "Identifier   Human EST" gives "Human EST". Without CR or LF the search
    // returns npos, and substr then takes the whole text.
    section_.identifier_ = rest.substr(0, rest.find_first_of("\r\n"));
    return true;
}

bool taxonomy_section_reader::errorLevel(const std::string& line, size_t) {
    int v = 0;
    // Without a number the level keeps its former value and no error is set; a negative number is
    // reported and replaced by 1.
    if (!intAfterFirstWord(line, &v)) return true;
    if (v < 0) {
        section_.errorLevel_ = 1;
        errs_->setError(quelto_varnhal::kErrTaxonomyEntry, file_, line);
    } else {
        section_.errorLevel_ = v;
    }
    return true;
}

bool taxonomy_section_reader::fromRefFile(const std::string& line, size_t) {
    int v = 0;
    section_.fromRefFile_ = intAfterFirstWord(line, &v) && v == 1;
    return section_.fromRefFile_;  // clashes with a TaxID only when set
}

bool taxonomy_section_reader::concatRefFileLines(const std::string& line, size_t) {
    // Starts at 1, unlike the other switches, and the scan's answer is ignored: when the scan
    // stores nothing, the option ends up on.
    int v = 1;
    intAfterFirstWord(line, &v);
    section_.concatRefFileLines_ = v == 1;
    return true;
}

bool taxonomy_section_reader::descriptionLineSep(const std::string& line, size_t) {
    int v = 0;
    intAfterFirstWord(line, &v);
    if (v < 0) {
        section_.descriptionLineSep_ = 0;
        errs_->setError(quelto_varnhal::kErrTaxonomyEntry, file_, line);
    } else {
        // The number is a character code, so 59 stores ';'. Only the low eight bits count: 300
        // becomes 44, a comma.
        section_.descriptionLineSep_ = static_cast<char>(static_cast<unsigned char>(v & 0xFF));
    }
    return true;
}

bool taxonomy_section_reader::gencodeFiles(const std::string& line, size_t keyLength) {
    // Uses the node prefixes, so NCBI: is the only one accepted here.
    readFileList<qv_taxnodesfiles, quelto_varnhal::TAX_NODE_FORMAT>(line, keyLength, kNodePrefixes,
                                                                    section_.gencodeFiles_);
    return true;
}

bool taxonomy_section_reader::taxId(const std::string& line, size_t) {
    int v = 0;
    if (intAfterFirstWord(line, &v)) section_.dbLevelTaxId_ = v;
    // Set outside the test above, so a TaxID line without a number leaves dbLevelTaxId_ alone but
    // still takes part in the clash check.
    hasTaxId_ = true;
    return true;
}

bool taxonomy_section_reader::mitochondrialTranslation(const std::string& line, size_t) {
    int v = 0;
    section_.mitochondrialTranslation_ = intAfterFirstWord(line, &v) && v == 1;
    return true;
}

void taxonomy_section_reader::readQuotedRule(const std::string& line, qv_parserule& rule) {
    // The quoted part cannot be longer than the line that holds it, so the line's size plus one
    // for the NUL is enough.
    std::vector<char> text(line.size() + 1, '\0');
    // Without a quoted text the rule stays as it was, and this method sets no error of its own.
    if (!dat_.getStringExcludingQuotes(line.c_str(), text.data(), text.size())) return;
    rule.setRuleStr(text.data());
    // Must follow setRuleStr: the call gets only the error handler, so it has to work on the text
    // the rule already holds.
    rule.compileAccessionRegex(errs_);
}

// Answers true whether or not a rule was found, so the mere presence of the line counts as a clash
// with a TaxID.
bool taxonomy_section_reader::srcDatabaseRule(const std::string& line, size_t) {
    readQuotedRule(line, section_.srcDatabaseRule_);
    return true;
}

bool taxonomy_section_reader::doThisRuleFirst(const std::string& line, size_t) {
    readQuotedRule(line, section_.doThisRuleFirst_);
    return true;
}

bool taxonomy_section_reader::accFromSpeciesLine(const std::string& line, size_t) {
    readQuotedRule(line, section_.accFromSpeciesLine_);
    return true;
}

template <typename Record, typename Format>
void taxonomy_section_reader::readFileList(const std::string& line, size_t keyLength, const FilePrefix* accepted,
                                           std::vector<std::unique_ptr<Record>>& list) {
    // Stops at the first word without an accepted prefix but keeps the entries before it: "NCBI:a,
    // x, PDB:b" in a SpeciesFiles line stores only "a" and reports the line. As blanks and commas
    // separate words, a file name can contain neither.
    for (const std::string& word : splitWords(restAfter(line, keyLength))) {
        const FilePrefix* prefix = findPrefix(accepted, word);
        if (prefix == nullptr) {
            errs_->setError(quelto_varnhal::kErrTaxonomyEntry, file_, line);
            return;
        }
        std::unique_ptr<Record> entry(new Record());
        entry->setFormat(static_cast<Format>(prefix->format));
        entry->setFileName(word.substr(std::strlen(prefix->prefix)).c_str());
        // The list takes ownership of the entry. Entries are appended, so several lines with the
        // same key add up.
        list.push_back(std::move(entry));
    }
}

bool taxonomy_section_reader::speciesFiles(const std::string& line, size_t keyLength) {
    readFileList<qv_taxspeciesfiles, quelto_varnhal::TAX_SPECIES_FORMAT>(line, keyLength, kSpeciesPrefixes,
                                                                         section_.speciesFiles_);
    return true;
}

bool taxonomy_section_reader::strStrFiles(const std::string& line, size_t keyLength) {
    readFileList<qv_taxspeciesfiles, quelto_varnhal::TAX_SPECIES_FORMAT>(line, keyLength, kStrStrPrefixes,
                                                                         section_.strFiles_);
    return true;
}

bool taxonomy_section_reader::nodesFiles(const std::string& line, size_t keyLength) {
    readFileList<qv_taxnodesfiles, quelto_varnhal::TAX_NODE_FORMAT>(line, keyLength, kNodePrefixes,
                                                                    section_.nodesFiles_);
    return true;
}

bool taxonomy_section_reader::perDatabaseRule(const std::string& line, size_t keyLength) {
    const std::string afterKey = restAfter(line, keyLength);
    // The database name runs straight on from the key: "RULE_abc NCBI CHOP:P" followed by a quoted
    // rule gives "abc", and the rest goes to the rule parser. The min turns npos into the full
    // length when nothing follows the name.
    const size_t nameEnd = std::min(afterKey.find_first_of(" \t"), afterKey.size());
    const std::string dbName = afterKey.substr(0, nameEnd);
    std::string rest = afterKey.substr(nameEnd);
    // The parser takes a plain char pointer, so it gets a writable, NUL-terminated copy instead of
    // the string's own buffer.
    std::vector<char> text(rest.begin(), rest.end());
    text.push_back('\0');
    // Owned here until the parse succeeds; on failure it is freed on return and the list gets no
    // half-filled rule.
    std::unique_ptr<qv_parserule_plus> rule(new qv_parserule_plus());
    if (dat_.get_parse_rule_plus(line.c_str(), text.data(), rule.get())) {
        rule->setNameOfDB(dbName.c_str());
        section_.perDbSrcRules_.push_back(std::move(rule));
    }
    return true;
}

void taxonomy_section_reader::readRulePlus(const std::string& line, size_t keyLength, qv_parserule_plus& rule) {
    const std::string rest = restAfter(line, keyLength);
    std::vector<char> text(rest.begin(), rest.end());
    text.push_back('\0');
    // Parses directly into the section's own rule object. The answer is not needed, because the
    // parser itself reports a faulty line.
    dat_.get_parse_rule_plus(line.c_str(), text.data(), &rule);
}

bool taxonomy_section_reader::defaultRule(const std::string& line, size_t keyLength) {
    readRulePlus(line, keyLength, section_.defaultRule_);
    return true;
}

bool taxonomy_section_reader::strStrRule(const std::string& line, size_t keyLength) {
    readRulePlus(line, keyLength, section_.strRule_);
    return true;
}

void taxonomy_section_reader::readWordList(const std::string& line, size_t keyLength, std::vector<std::string>& list,
                                           const char* before, const char* after, size_t limit, int limitCode) {
    // The character right after the keyword is passed over, whatever it is.
    for (const std::string& word : splitWords(restAfter(line, keyLength + 1))) {
        // before and after become part of the stored word: for PrefixRemoves "predicted" is kept
        // as "PREDICTED " with a trailing blank, for SuffixRemoves the blank stands in front.
        list.push_back(before + upperCased(word) + after);
        // Counts the whole list, so words from earlier lines with the same key use up the limit
        // too.
        if (list.size() >= limit) {
            errs_->setError(limitCode, file_, static_cast<int>(limit));
            return;
        }
    }
}

bool taxonomy_section_reader::noBreakDescLineIf(const std::string& line, size_t keyLength) {
    readWordList(line, keyLength, section_.noBreakDescLineIf_, "", "", qv_taxonomyrules::MAX_NO_BREAK_DESC_LINE_IF,
                 quelto_varnhal::kErrTaxonomyTooManyNoBreaks);
    return true;
}

bool taxonomy_section_reader::prefixRemoves(const std::string& line, size_t keyLength) {
    readWordList(line, keyLength, section_.prefixRemoves_, "", " ", qv_taxonomyrules::MAX_PREFIX_REMOVES,
                 quelto_varnhal::kErrTaxonomyTooManyPrefixes);
    return true;
}

bool taxonomy_section_reader::suffixRemoves(const std::string& line, size_t keyLength) {
    readWordList(line, keyLength, section_.suffixRemoves_, " ", "", qv_taxonomyrules::MAX_SUFFIX_REMOVES,
                 quelto_varnhal::kErrTaxonomyTooManySuffixes);
    return true;
}

bool taxonomy_section_reader::quickRefSearch(const std::string& line, size_t keyLength) {
    std::string rest = skipBlanksAndTabs(restAfter(line, keyLength));
    // The opening quote is optional, and the text ends at the next quote or at the end of the
    // line: both "a b" in quotes followed by c, and a b without quotes, give the text a b.
    if (!rest.empty() && rest[0] == '"') rest.erase(0, 1);
    section_.quickRefSearch_ = rest.substr(0, rest.find_first_of("\"\r\n"));
    return true;
}

}  // namespace kelvrida_internal

namespace quelto_varnhal {

void qv_datfile::get_taxonomy_rules(void* stream, const char* line) {
    std::string nameLine = line != nullptr ? line : "";
    stripTrailingBlanks(nameLine);
    // The min keeps the pointer inside the string when the line is shorter than the prefix; the
    // number is then read from an empty text.
    const int n =
        kelvrida_internal::leadingInt(nameLine.c_str() + std::min<size_t>(nameLine.size(), kSectionNameLength));
    // MAX_TAXONOMY_RULES itself is a valid number, so taxonomyRules_ needs one element more than
    // that.
    if (n < 0 || n > MAX_TAXONOMY_RULES) {
        getErrorHandler()->setError(quelto_varnhal::kErrTaxonomyEntry, fileName_, nameLine);
        // Consumes the rejected section, so that its key lines are not taken for the start of
        // other sections.
        skipToEndOfSection(stream);
        return;
    }
    // The first section with a number wins; a second one is reported and skipped, not merged.
    if (taxonomyRules_[n] != nullptr) {
        getErrorHandler()->setError(quelto_varnhal::kErrTaxonomyRuleTwice, n);
        skipToEndOfSection(stream);
        return;
    }
    qv_taxonomyrules* section = new qv_taxonomyrules();
    // Registered before its lines are read, so a section with faulty lines still occupies its
    // number and can be saved.
    taxonomyRules_[n] = section;
    section->setSectionAvailable(true);

    kelvrida_internal::taxonomy_section_reader reader(*this, *section);
    std::string text;
    while (_readLine(stream, text)) {
        // Compares three characters only, so any line that starts with "end" closes the section.
        // "Enabled" gets past this test because its third letter differs.
        if (kelvrida_internal::queltoStrnicmp(text.c_str(), "end", 3) == 0) break;
        // Must come before the blanks are stripped and before comments are skipped: the section
        // keeps each line as it was read, comments and unknown keys included.
        section->appendText(text, false);
        if ((!text.empty() && text[0] == '#') || kelvrida_internal::isEmptyLine(text.c_str())) continue;
        // The handlers count on this: a CR left at the end would become part of the last file name
        // or word in a list.
        stripTrailingBlanks(text);
        reader.handleLine(text);
    }
    // Also runs when the stream ends without an end line.
    reader.finish();
}

void qv_datfile::save_taxonomy(void* stream, int n) {
    // A number out of range or a section that was never read writes nothing and sets no error.
    if (n < 0 || n > MAX_TAXONOMY_RULES || taxonomyRules_[n] == nullptr) return;
    _writeKeyedSection(stream, kSectionName + std::to_string(n), *taxonomyRules_[n], kWholeSection);
}

// Parses a species type, "CHOP:" with its letters, then a rule in quotes. From PDB, CHOP:sW "x" it
// takes the type PDB, the bits for S and W, and the rule x. The line argument serves only as text
// for error messages.
bool qv_datfile::get_parse_rule_plus(const char* line, char* text, qv_parserule_plus* rule) {
    qv_errs* errs = getErrorHandler();
    const char* p = kelvrida_internal::skipLeadingCharacters(text, " \t");

    const RuleTypeName* type = nullptr;
    for (const RuleTypeName& t : kRuleTypeNames) {
        // Only the beginning has to match, so "NCBIX" passes as NCBI here and fails below, where
        // "CHOP:" is expected.
        if (std::strncmp(p, t.name, std::strlen(t.name)) == 0) {
            type = &t;
            break;
        }
    }
    if (type == nullptr) {
        errs->setError(quelto_varnhal::kErrTaxonomyEntry, fileName_, line);
        return false;
    }
    rule->fileType_ = type->type;
    p += std::strlen(type->name);

    // CHOP flags: each letter adds its bit; a repeated letter adds nothing more.
    rule->chopFlags_ = 0;
    bool bad = false;
    p = kelvrida_internal::skipLeadingCharacters(p, " \t,");
    if (std::strncmp(p, "CHOP:", 5) != 0) {
        bad = true;
    } else {
        // Only a blank or the end of the text closes the letters. A comma or tab directly after
        // them counts as an unknown letter and makes the rule faulty.
        for (p += 5; *p != '\0' && *p != ' '; ++p) {
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
            const ChopFlag* flag = nullptr;
            for (const ChopFlag& f : kChopFlags) {
                if (f.letter == c) flag = &f;
            }
            if (flag != nullptr)
                rule->chopFlags_ |= flag->bit;
            else
                bad = true;
        }
    }
    // Tested after the loop, so several wrong letters give one error, not one each.
    if (bad) {
        errs->setError(quelto_varnhal::kErrTaxonomyEntry, fileName_, line);
        return false;
    }

    std::vector<char> ruleText(std::strlen(p) + 1, '\0');
    if (!getStringExcludingQuotes(p, ruleText.data(), ruleText.size())) {
        errs->setError(quelto_varnhal::kErrTaxonomyEntry, fileName_, line);
        return false;
    }
    // Reached only once type, flags and quoted text have all been found, so a faulty line does not
    // mark the rule as available.
    rule->rule_.setAvailable(true);
    rule->rule_.setRuleStr(ruleText.data());
    rule->rule_.compileAccessionRegex(errs);
    // Reports that the text was parsed; trouble in compiling the expression goes to the error
    // handler and does not change this answer.
    return true;
}

}  // namespace quelto_varnhal
