// One accession parse rule: a POSIX basic regular expression with exactly one
// sub-expression, its text as written in the configuration file and, once it
// passed the check, its compiled form.
#pragma once

#include <regex.h>

#include <string>

namespace quelto_varnhal {

class qv_errs;

class qv_parserule {
public:
    qv_parserule();
    qv_parserule(const qv_parserule& src);
    virtual ~qv_parserule();
    qv_parserule& operator=(const qv_parserule& src);

    // Empty text, compiled form freed, not available.
    void defaultValues();
    // Takes the source's text and availability; recompiles (without
    // reporting) when the source holds a compiled form.
    void copyFrom(const qv_parserule* src);

    bool isAvailable() const;
    void setAvailable(bool available);
    std::string getRuleStr() const;
    // Sets the text only; a compiled form already held stays.
    void setRuleStr(const char* text);

    // Compiles the text, case ignored. Keeps the result only when it holds
    // exactly one sub-expression; otherwise records 1539 or 1540 in errs
    // (when given) and leaves the compiled form as it was.
    void compileAccessionRegex(qv_errs* errs);
    // True when the rule holds a compiled form (it passed the check).
    bool isCompiled() const;

private:
    void freeCompiled();

    bool available_;
    std::string ruleText_;
    regex_t* compiled_;
};

}  // namespace quelto_varnhal
