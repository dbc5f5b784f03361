// The PARSE section of the server configuration file: its lines as read and
// the 64 numbered accession parse rules they define.
#pragma once

#include <memory>

#include "qv_customproperty.h"
#include "qv_parserule.h"

namespace quelto_varnhal {

class qv_parseoptions : public qv_customproperty {
public:
    static constexpr int MAX_PARSE_RULES = 64;

    qv_parseoptions();
    qv_parseoptions(const qv_parseoptions& src);
    virtual ~qv_parseoptions();
    qv_parseoptions& operator=(const qv_parseoptions& src);

    // No lines, delimiter TAB, not available, every rule reset.
    virtual void defaultValues();
    void copyFrom(const qv_parseoptions* src);

    bool isSectionAvailable() const;
    void setSectionAvailable(bool available);

    int getNumberOfParseRules() const;
    // Rule n, 0 to 63; null for a number outside that range.
    qv_parserule* getParseRule(int n);
    const qv_parserule* getParseRule(int n) const;
    // Rule n takes a copy of the rule; its line is set (available rule) or
    // removed (rule not available). Numbers outside 0 to 63 change nothing.
    void setParseRule(int n, const qv_parserule* rule);
    void dropParseRule(int n);
    // Removes every RULE_ line (other lines stay) and resets every rule.
    void clearParseRules();

    // The rule number that a line such as "RULE_07" or "rule_7 ..." stands
    // for, read as the section reader reads it; false when the text does not
    // begin with "RULE_" (any case).
    static bool ruleNumberOfLine(const char* text, int* n);

private:
    static std::string ruleKey(int n);
    // The first line whose name stands for rule n ("RULE_7", "rule_07"...).
    int findRuleLine(int n) const;
    void dropRuleLines(int n);

    bool sectionAvailable_;
    std::unique_ptr<qv_parserule[]> rules_;
};

}  // namespace quelto_varnhal
