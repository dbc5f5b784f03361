// One accession parse rule and its compiled POSIX basic regular expression.
#include "qv_parserule.h"

#include <regex.h>

#include "qv_error_codes.h"
#include "qv_errs.h"

namespace quelto_varnhal {

namespace {
// regerror cuts a longer message to this size and still ends it with a NUL.
const size_t kMessageBufferSize = 128;
}  // namespace

qv_parserule::qv_parserule() : available_(false), compiled_(nullptr) {}

// compiled_ has to be null before copyFrom, which frees whatever it points to.
qv_parserule::qv_parserule(const qv_parserule& src) : available_(false), compiled_(nullptr) { copyFrom(&src); }

qv_parserule::~qv_parserule() { defaultValues(); }

qv_parserule& qv_parserule::operator=(const qv_parserule& src) {
    copyFrom(&src);
    return *this;
}

// regfree releases what regcomp allocated inside the structure, and delete the structure itself.
// The null afterwards makes a second call harmless.
void qv_parserule::freeCompiled() {
    if (compiled_ != nullptr) {
        regfree(compiled_);
        delete compiled_;
        compiled_ = nullptr;
    }
}

void qv_parserule::defaultValues() {
    ruleText_.clear();
    freeCompiled();
    available_ = false;
}

void qv_parserule::copyFrom(const qv_parserule* src) {
    if (src == nullptr || src == this) return;
    ruleText_ = src->ruleText_;
    freeCompiled();
    // The expression is compiled again from the copied text, since a shared regex_t would be freed
    // by both owners.
    if (src->compiled_ != nullptr) compileAccessionRegex(nullptr);
    available_ = src->available_;
}

bool qv_parserule::isAvailable() const { return available_; }

void qv_parserule::setAvailable(bool available) { available_ = available; }

std::string qv_parserule::getRuleStr() const { return ruleText_; }

// Changes only the text. compileAccessionRegex has to run afterwards for the compiled expression
// to follow it.
void qv_parserule::setRuleStr(const char* text) { ruleText_ = text != nullptr ? text : ""; }

bool qv_parserule::isCompiled() const { return compiled_ != nullptr; }

// Compiles into a separate structure and replaces compiled_ only on success, so a failure keeps
// the earlier expression. available_ is not touched.
void qv_parserule::compileAccessionRegex(qv_errs* errs) {
    regex_t* attempt = new regex_t;
    const int rc = regcomp(attempt, ruleText_.c_str(), REG_ICASE);
    if (rc != 0) {
        char message[kMessageBufferSize];
        regerror(rc, attempt, message, sizeof message);
        delete attempt;  // a failed regcomp leaves nothing to free
        if (errs != nullptr) errs->setError(kErrParseRuleCompile, ruleText_, message);
        return;
    }
    // Exactly one sub-expression is accepted: "\([^ ]*\)" has one, while "abc" has none and ends
    // in the error below.
    if (attempt->re_nsub == 1) {
        freeCompiled();
        compiled_ = attempt;
        return;
    }
    // Read before regfree, as the structure must not be used after it.
    const int found = static_cast<int>(attempt->re_nsub);
    regfree(attempt);
    delete attempt;
    if (errs != nullptr) errs->setError(kErrParseRuleSubExpressions, found, ruleText_);
}

}  // namespace quelto_varnhal
