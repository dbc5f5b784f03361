// Flat database, parse-rule and taxonomy records copied from the section
// objects: texts cut to their arrays, parse rules that own their compiled
// expressions, deep copies of taxonomy records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "DATABASE_STRUCT.h"
#include "PARSE_RULE.h"
#include "PARSE_RULE_PLUS.h"
#include "TAXONOMY_RULES.h"
#include "accession.h"
#include "qv_databaseoptions.h"
#include "qv_parserule.h"
#include "qv_parserule_plus.h"
#include "qv_taxnodesfiles.h"
#include "qv_taxonomyrules.h"
#include "taxonomy_organism_files.h"
#include "scratch_tree.h"

namespace {

using quelto_varnhal::qv_databaseoptions;
using quelto_varnhal::qv_parserule;
using quelto_varnhal::qv_parserule_plus;
using quelto_varnhal::qv_taxnodesfiles;
using quelto_varnhal::qv_taxonomyrules;
using quelto_varnhal::qv_taxspeciesfiles;

// Section objects are filled through their setters, copied into flat records with copyFrom(), and
// compared field by field. PARSE_RULE owns a compiled expression, PARSE_RULE_PLUS embeds such a
// rule, and TAXONOMY_RULES holds both kinds along with arrays of pointers to parts of its own. The
// tests therefore also check what happens to those parts on copy, move, assignment, reset and
// destruction. fullSection() and expectFullRecord() belong together: the numbers set in one are
// the ones expected in the other.
const char* const kGoodRule = ">\\([^ ]*\\)";

qv_parserule makeRule(const char* text) {
    qv_parserule rule;
    rule.setRuleStr(text);
    return rule;
}

// Applies the rule to one line; with kGoodRule, ">P99 x" gives "P99", the text after ">" up to the
// first space. The buffer passed as out must hold the 64 bytes stated here.
char* extract(PARSE_RULE& rule, const char* line, char* out) { return regexAccessionEtc(line, out, 64, &rule, 0); }

TEST(DatabaseRecord, CopiesEveryFieldAndCutsLongTexts) {
    qv_databaseoptions db;
    // 25 characters are cut to 19 and 300 to 255. The cut texts must still be terminated, since
    // the checks read them as C strings.
    db.setName(std::string(25, 'n').c_str());
    db.setPath(std::string(300, 'p').c_str());
    db.setDBType(1);
    db.setMemoryMapFiles(true);
    db.setNumberOfThreads(3);
    db.setLockMemory(true);
    db.setLocalRefFile(false);
    DATABASE_STRUCT record;
    // Filling the record with a nonzero pattern exposes any field that copyFrom() leaves unset,
    // such as spare, and any missing terminator.
    memset(&record, 0x5a, sizeof record);
    record.copyFrom(db);
    EXPECT_EQ(std::string(record.name), std::string(19, 'n'));
    EXPECT_EQ(std::string(record.path), std::string(255, 'p'));
    EXPECT_EQ(record.dbType, 1);
    EXPECT_EQ(record.spare, 0);
    EXPECT_EQ(record.memoryMapFiles, 1);
    EXPECT_EQ(record.numThreads, 3);
    EXPECT_EQ(record.lockMemory, 1);
    EXPECT_EQ(record.localRefFile, 0);
    // The rule indexes are not set above, so the expected values are the defaults of the options
    // object.
    EXPECT_EQ(record.accessionParseRuleIndex, db.getAccessionParseRuleIndex());
    EXPECT_EQ(record.descriptionParseRuleIndex, db.getDescriptionParseRuleIndex());
    EXPECT_EQ(record.accessionRefParseRuleIndex, db.getAccessionRefParseRuleIndex());
    EXPECT_EQ(record.taxonomyParseRuleIndex, db.getTaxonomyParseRuleIndex());
    EXPECT_EQ(record.blastIndexFiles, db.isBlastIndexFiles() ? 1 : 0);
}

TEST(ParseRuleRecord, CopiesCompileTheirOwnExpression) {
    // The scratch tree receives the error log read at the end, so it must exist before any rule is
    // compiled.
    qvtest::ScratchTree tree;
    const qv_parserule source = makeRule(kGoodRule);
    PARSE_RULE rule;
    rule.copyFrom(&source);
    ASSERT_NE(rule.compiled, nullptr);

    PARSE_RULE copy(rule);
    ASSERT_NE(copy.compiled, nullptr);
    // Each record frees its own expression, so two records holding the same pointer would free it
    // twice.
    EXPECT_NE(copy.compiled, rule.compiled);
    PARSE_RULE assigned;
    assigned = rule;
    EXPECT_NE(assigned.compiled, rule.compiled);
    PARSE_RULE moved(std::move(copy));
    // Moving hands over the expression and leaves the source with null, so only the target frees
    // it.
    EXPECT_EQ(copy.compiled, nullptr);

    rule.defaultValues();  // the copies keep working after the original is freed
    char out[64];
    ASSERT_NE(extract(assigned, ">P99 x", out), nullptr);
    EXPECT_STREQ(out, "P99");
    ASSERT_NE(extract(moved, ">Q1 y", out), nullptr);
    EXPECT_STREQ(out, "Q1");

    // A rule that does not pass keeps its text without an expression; an
    // empty rule is not compiled at all.
    const qv_parserule bad = makeRule("\\(a\\)\\(b\\)");
    rule.copyFrom(&bad);
    EXPECT_STREQ(rule.ruleText, "\\(a\\)\\(b\\)");
    EXPECT_EQ(rule.compiled, nullptr);
    const qv_parserule empty;
    // The target held a working expression until now; copying an empty rule has to drop it and not
    // leave the old one behind.
    assigned.copyFrom(&empty);
    EXPECT_STREQ(assigned.ruleText, "");
    EXPECT_EQ(assigned.compiled, nullptr);
    const std::string log = tree.read("logs/errorlog.txt");
    ASSERT_NE(log.find("Found 2 in"), std::string::npos);
    // First and last position agree, so the message was logged exactly once, by the copy of the
    // bad rule.
    EXPECT_EQ(log.find("Found 2 in"), log.rfind("Found 2 in"));
}

TEST(ParseRuleRecord, TaxonomyRuleCopiesItsFields) {
    qvtest::ScratchTree tree;
    qv_parserule_plus source;
    const qv_parserule rule = makeRule(kGoodRule);
    source.setRule(&rule);
    source.setChopSource(qv_parserule_plus::CHOP_P | qv_parserule_plus::CHOP_W);
    // The 16 characters are cut to 11, "SwissProtAn".
    source.setNameOfDB("SwissProtAndMore");
    source.setFileTypeToSearch(static_cast<quelto_varnhal::TAX_SPECIES_FORMAT>(2));
    PARSE_RULE_PLUS record;
    record.copyFrom(&source);
    EXPECT_EQ(record.fileTypeToSearch, 2);
    // The two chop flags are combined into one number, here 5.
    EXPECT_EQ(record.chopFlags, 5);
    EXPECT_STREQ(record.nameOfDB, "SwissProtAn");
    EXPECT_STREQ(record.rule.ruleText, kGoodRule);
    EXPECT_NE(record.rule.compiled, nullptr);
    // Resetting the outer record must also release the expression of the rule embedded in it.
    record.defaultValues();
    EXPECT_EQ(record.rule.compiled, nullptr);
    EXPECT_STREQ(record.nameOfDB, "");
}

// A section with something in every list, more than the record holds in some.
std::unique_ptr<qv_taxonomyrules> fullSection() {
    // The sizes are chosen against the record's limits: 25 rules for 20 slots, 12 files for 10
    // slots and 150 characters for a text of 99. The three lists of short texts stay below their
    // limits, so that the null after the last one can be checked.
    std::unique_ptr<qv_taxonomyrules> section(new qv_taxonomyrules());
    section->setEnabled(true);
    section->setErrorLevel(3);
    section->setFromRefFile(true);
    section->setConcatRefFileLines(false);
    section->setDescriptionLineSep('\x01');
    section->setQuickRefSearch(std::string(150, 'q').c_str());
    // The record stores the opposite flag, so true here becomes standardTranslation 0.
    section->setMitochondrialTranslation(true);
    // Setting an id also makes the copied record report taxIdGiven as 1, which a section without
    // one does not.
    section->setDBLevelTaxId(9606);
    const qv_parserule rule = makeRule(kGoodRule);
    section->setSrcDatabaseRule(&rule);
    section->setDoThisRuleFirst(&rule);
    section->setAccFromSpeciesLine(&rule);
    qv_parserule_plus plus;
    plus.setRule(&rule);
    plus.setNameOfDB("NCBInr");
    section->setDefaultRule(&plus);
    section->setStrRule(&plus);
    for (int i = 0; i < 25; ++i) section->appendPerDbSrcRule(&plus);
    for (int i = 0; i < 12; ++i) {
        qv_taxspeciesfiles species;
        // Numbered names let the comparison notice files that are copied in the wrong order.
        species.setFileName(("species" + std::to_string(i)).c_str());
        section->appendSpeciesFile(&species);
        section->appendStrFile(&species);
        qv_taxnodesfiles nodes;
        nodes.setFileName(("nodes" + std::to_string(i)).c_str());
        section->appendNodesFile(&nodes);
        section->appendGencodeFile(&nodes);
    }
    for (int i = 0; i < 3; ++i) {
        section->appendPrefixRemove(("pre" + std::to_string(i)).c_str());
        section->appendSuffixRemove(("suf" + std::to_string(i)).c_str());
        section->appendNoBreakDescLineIf(("nb" + std::to_string(i)).c_str());
    }
    return section;
}

void expectFullRecord(const TAXONOMY_RULES& r, const qv_taxonomyrules& section) {
    EXPECT_EQ(r.enabled, 1);
    EXPECT_EQ(r.errorLevel, 3);
    EXPECT_EQ(r.fromRefFile, 1);
    EXPECT_EQ(r.concatRefFileLines, 0);
    EXPECT_EQ(r.descriptionLineSep, '\x01');
    EXPECT_EQ(std::string(r.quickRefSearch), std::string(99, 'q'));
    EXPECT_EQ(r.standardTranslation, 0);
    EXPECT_EQ(r.dbLevelTaxId, 9606);
    EXPECT_EQ(r.taxIdGiven, 1);
    // Two of these five rules sit inside a PARSE_RULE_PLUS, so the copy has to compile nested
    // rules too.
    for (const PARSE_RULE* rule :
         {&r.srcDatabaseRule, &r.doThisRuleFirst, &r.accFromSpeciesLine, &r.defaultRule.rule, &r.strRule.rule}) {
        EXPECT_STREQ(rule->ruleText, kGoodRule);
        EXPECT_NE(rule->compiled, nullptr);
    }
    // The expected count is the smaller of the section's count and the 10 slots: 12 files give 10.
    const int files = section.getNumberOfSpeciesFiles() < 10 ? section.getNumberOfSpeciesFiles() : 10;
    EXPECT_EQ(r.numSpeciesFiles, files);
    EXPECT_EQ(r.numStrFiles, files);
    EXPECT_EQ(r.numNodesFiles, files);
    EXPECT_EQ(r.numGencodeFiles, files);
    for (int i = 0; i < files; ++i) {
        EXPECT_EQ(r.speciesFiles[i]->getFileName(), section.getSpeciesFile(i)->getFileName());
        EXPECT_EQ(r.gencodeFiles[i]->getFileName(), section.getGencodeFile(i)->getFileName());
    }
    const int rules = section.getNumberOfPerDbSrcRules() < 20 ? section.getNumberOfPerDbSrcRules() : 20;
    // An ASSERT, because the loop below would follow unset pointers if there were fewer rules. It
    // leaves only this helper, and the calling test goes on.
    ASSERT_EQ(r.numPerDbSrcRules, rules);
    for (int i = 0; i < rules; ++i) {
        EXPECT_STREQ(r.perDbSrcRules[i]->nameOfDB, "NCBInr");
        EXPECT_NE(r.perDbSrcRules[i]->rule.compiled, nullptr);
    }
    EXPECT_STREQ(r.prefixRemoves[2], "pre2");
    // The texts pre0 to pre2 fill slots 0 to 2, and the null in slot 3 marks the end of the list.
    EXPECT_EQ(r.prefixRemoves[3], nullptr);
    EXPECT_STREQ(r.suffixRemoves[0], "suf0");
    EXPECT_STREQ(r.noBreakDescLineIf[1], "nb1");
    EXPECT_EQ(r.noBreakDescLineIf[3], nullptr);
}

TEST(TaxonomyRecord, CopiesASectionWithinTheRecordsSlots) {
    qvtest::ScratchTree tree;
    std::unique_ptr<qv_taxonomyrules> section = fullSection();
    TAXONOMY_RULES record;
    record.copyFrom(section.get());
    expectFullRecord(record, *section);
    record.copyFrom(section.get());  // a second copy frees the first one's parts
    expectFullRecord(record, *section);
}

TEST(TaxonomyRecord, DefaultsAndASectionWithoutTaxIdLine) {
    qvtest::ScratchTree tree;
    TAXONOMY_RULES record;
    EXPECT_EQ(record.enabled, 0);
    EXPECT_EQ(record.errorLevel, 1);
    EXPECT_EQ(record.concatRefFileLines, 1);
    EXPECT_EQ(record.dbLevelTaxId, -1);
    EXPECT_EQ(record.standardTranslation, 1);
    EXPECT_EQ(record.noBreakDescLineIf[0], nullptr);

    std::unique_ptr<qv_taxonomyrules> section = fullSection();
    // The record is filled first so that the copy of the plain section has something to clear.
    record.copyFrom(section.get());
    qv_taxonomyrules plain;
    record.copyFrom(&plain);
    EXPECT_EQ(record.taxIdGiven, 0);
    // The id is still taken from the section when none was given, so taxIdGiven is what tells the
    // two cases apart.
    EXPECT_EQ(record.dbLevelTaxId, plain.getDBLevelTaxId());
    EXPECT_EQ(record.numSpeciesFiles, 0);
    EXPECT_EQ(record.speciesFiles[0], nullptr);
    EXPECT_EQ(record.srcDatabaseRule.compiled, nullptr);
    // A null section is accepted and leaves the record disabled.
    record.copyFrom(nullptr);
    EXPECT_EQ(record.enabled, 0);
}

TEST(TaxonomyRecord, CopiesAreDeepAndOutliveTheirOriginal) {
    qvtest::ScratchTree tree;
    std::unique_ptr<qv_taxonomyrules> section = fullSection();
    // Held on the heap so that it can be destroyed while its copies live on.
    std::unique_ptr<TAXONOMY_RULES> original(new TAXONOMY_RULES());
    original->copyFrom(section.get());

    TAXONOMY_RULES copy(*original);
    TAXONOMY_RULES assigned;
    assigned.copyFrom(section.get());  // assignment frees what was there
    assigned = *original;
    // Assigning a record to itself must keep its parts; freeing them before copying would leave
    // nothing to copy from.
    assigned = assigned;

    // Each kind of part is checked for its own address: texts, files, per-database rules and the
    // expressions inside them.
    EXPECT_NE(copy.prefixRemoves[0], original->prefixRemoves[0]);
    EXPECT_NE(copy.speciesFiles[0], original->speciesFiles[0]);
    EXPECT_NE(copy.perDbSrcRules[0], original->perDbSrcRules[0]);
    EXPECT_NE(copy.perDbSrcRules[0]->rule.compiled, original->perDbSrcRules[0]->rule.compiled);
    EXPECT_NE(copy.srcDatabaseRule.compiled, original->srcDatabaseRule.compiled);

    original.reset();  // the sanitizer build catches any part still shared
    expectFullRecord(copy, *section);
    expectFullRecord(assigned, *section);
    char out[64];
    // Index 19 is the last of the 20 slots, and its expression must still match now that the
    // original is gone.
    ASSERT_NE(extract(copy.perDbSrcRules[19]->rule, ">ABC1 z", out), nullptr);
    EXPECT_STREQ(out, "ABC1");
}

}  // namespace
