// One permission task: typed values, the rules for adding them, the
// permission tests and the parameter text.
#include "qv_security_task.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "numbers.h"

namespace quelto_varnhal {

namespace {

// Holds the values of one permission task and decides whether a given value is allowed. Integers,
// reals and strings live in separate ordered sets, and the task's type decides which set may be
// filled and how a test compares against it. Values from text pass through setParams into the same
// add methods that other code calls, so the family and replacement rules apply to both. The type
// must therefore be set before values are added, or they are refused or treated under the wrong
// rule.
enum class Family { None, Long, Double, String };

// Which values a type holds and whether adding one replaces the value held.
struct TypeRule {
    Family family;
    bool single;
};

// PARAM_NONE and unknown type numbers end in the default branch, whose family None makes all three
// add methods refuse. PARAM_USERS_ARRAY follows the same rule as a list of integers.
TypeRule ruleOf(qv_security_task::paramType type) {
    switch (type) {
    case qv_security_task::PARAM_LONG_EQUAL:
    case qv_security_task::PARAM_LONG_MAXIMUM:
    case qv_security_task::PARAM_LONG_MINIMUM: return {Family::Long, true};
    case qv_security_task::PARAM_LONG_LIST:
    case qv_security_task::PARAM_USERS_ARRAY: return {Family::Long, false};
    case qv_security_task::PARAM_DOUBLE_EQUAL:
    case qv_security_task::PARAM_DOUBLE_MAXIMUM:
    case qv_security_task::PARAM_DOUBLE_MINIMUM: return {Family::Double, true};
    case qv_security_task::PARAM_DOUBLE_LIST: return {Family::Double, false};
    case qv_security_task::PARAM_STRING: return {Family::String, true};
    case qv_security_task::PARAM_STRING_LIST: return {Family::String, false};
    default: return {Family::None, false};
    }
}

// A decimal integer after leading white space; 0 when none begins the text.
// Out-of-range values saturate.
long parseLong(const std::string& text) {
    long value = 0;
    return kelvrida_internal::readNumber(text.c_str(), value) ? value : 0;
}

// Reals keep the whole form of the C library's strtod in the C locale:
// "inf", "nan" and hexadecimal reals are numbers, and a value beyond a
// double's range reads as infinite; 0 when none begins the text.
double parseDouble(const std::string& text) {
    kelvrida_internal::NumberRules rules;
    rules.realSyntax = kelvrida_internal::RealSyntax::asStrtod;
    double value = 0.0;
    return kelvrida_internal::readNumber(text.c_str(), value, rules) ? value : 0.0;
}

// The set stores int while the interface takes long. Where long is wider, 3000000000 is stored as
// 2147483647 instead of wrapping to a negative number.
int saturateInt(long value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Tokens separated by runs of commas and blanks.
std::vector<std::string> splitTokens(const std::string& text) {
    // Empty pieces are dropped, so "7, 9,,12" gives the three tokens 7, 9 and 12.
    std::vector<std::string> tokens;
    std::string current;
    for (char c : text) {
        if (c == ',' || c == ' ') {
            if (!current.empty()) tokens.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // The last token has no separator after it and would be lost without this step.
    if (!current.empty()) tokens.push_back(current);
    return tokens;
}

}  // namespace

// The ID -1 marks a task that does not exist, and lookups that miss return such an object. Its
// type is PARAM_NONE, so isPermitted answers true for it; callers must check the ID before asking.
qv_security_task::qv_security_task() : id_(-1), type_(PARAM_NONE) {}

qv_security_task::~qv_security_task() = default;

void qv_security_task::clearParams() {
    longParams_.clear();
    doubleParams_.clear();
    stringParams_.clear();
}

// With a maximum of 10 held, adding 20 leaves just 20, while a list holding 10 then holds 10 and
// 20. Adding a list value twice keeps it once and still returns true. The family test comes before
// the clearing, so a refused value leaves the old one in place.
bool qv_security_task::addLongParam(long value) {
    const TypeRule rule = ruleOf(type_);
    if (rule.family != Family::Long) return false;
    if (rule.single) longParams_.clear();
    longParams_.insert(saturateInt(value));
    return true;
}

bool qv_security_task::addDoubleParam(double value) {
    const TypeRule rule = ruleOf(type_);
    // A NaN has no place in an ordered set and permits nothing.
    if (rule.family != Family::Double || std::isnan(value)) return false;
    // Reached only after the refusals above, so a NaN does not wipe out the value already held.
    if (rule.single) doubleParams_.clear();
    doubleParams_.insert(value);
    return true;
}

bool qv_security_task::addStringParam(std::string value) {
    const TypeRule rule = ruleOf(type_);
    if (rule.family != Family::String) return false;
    if (rule.single) stringParams_.clear();
    stringParams_.insert(std::move(value));
    return true;
}

// Replaces all held values. A single-value type passes the whole text on as one value, so a
// PARAM_STRING may contain commas and blanks, while the list types split at them. A numeric token
// that does not begin with a number adds 0.
void qv_security_task::setParams(std::string text) {
    clearParams();
    switch (type_) {
    case PARAM_LONG_EQUAL:
    case PARAM_LONG_MAXIMUM:
    case PARAM_LONG_MINIMUM: addLongParam(parseLong(text)); break;
    case PARAM_DOUBLE_EQUAL:
    case PARAM_DOUBLE_MAXIMUM:
    case PARAM_DOUBLE_MINIMUM: addDoubleParam(parseDouble(text)); break;
    case PARAM_STRING: addStringParam(text); break;
    case PARAM_LONG_LIST:
        for (const std::string& token : splitTokens(text)) addLongParam(parseLong(token));
        break;
    case PARAM_DOUBLE_LIST:
        for (const std::string& token : splitTokens(text)) addDoubleParam(parseDouble(token));
        break;
    case PARAM_STRING_LIST:
        for (const std::string& token : splitTokens(text)) addStringParam(token);
        break;
    default: break;
    }
}

// The set is ordered, so the smallest value comes first; the merge in the task list relies on this
// by taking front().
std::vector<long> qv_security_task::getLongParams() const {
    return std::vector<long>(longParams_.begin(), longParams_.end());
}

std::vector<double> qv_security_task::getDoubleParams() const {
    return std::vector<double>(doubleParams_.begin(), doubleParams_.end());
}

std::vector<std::string> qv_security_task::getStringParams() const {
    return std::vector<std::string>(stringParams_.begin(), stringParams_.end());
}

std::string qv_security_task::getAllParamsAsString() const {
    std::string text;
    auto append = [&text](const std::string& value) {
        if (!text.empty()) text += ", ";
        text += value;
    };
    for (int v : longParams_) append(std::to_string(v));
    for (double v : doubleParams_) {
        std::ostringstream out;
        // The classic locale keeps the decimal sign a point. Under a global locale with a decimal
        // comma, 0.5 would read as "0,5" and clash with the separator. The stream's default
        // precision gives six significant digits, so 1234567 appears as 1.23457e+06.
        out.imbue(std::locale::classic());
        out << v;
        append(out.str());
    }
    for (const std::string& v : stringParams_) append(v);
    return text;
}

// A task without parameters permits by merely being held. A typed task answers false here and has
// to be asked through the test for its family.
bool qv_security_task::isPermitted() const { return type_ == PARAM_NONE; }

bool qv_security_task::isPermitted_long(long value) const {
    // With no value held nothing is permitted, and begin() below must not be dereferenced on an
    // empty set.
    if (longParams_.empty()) return false;
    const long stored = *longParams_.begin();
    switch (type_) {
    case PARAM_LONG_EQUAL: return value == stored;
    case PARAM_LONG_MAXIMUM: return value <= stored;
    case PARAM_LONG_MINIMUM: return value >= stored;
    case PARAM_LONG_LIST:
    case PARAM_USERS_ARRAY:
        // The range test must precede the cast: with a 64-bit long, 4294967303 would otherwise
        // shrink to 7 and match a stored 7.
        return value >= INT_MIN && value <= INT_MAX && longParams_.count(static_cast<int>(value)) != 0;
    default: return false;
    }
}

bool qv_security_task::isPermitted_double(double value) const {
    // A NaN is neither less nor greater than any number, so the ordered set's lookup would take it
    // as equal to a held value; it is turned away first.
    if (doubleParams_.empty() || std::isnan(value)) return false;
    const double stored = *doubleParams_.begin();
    switch (type_) {
    // The comparison is exact, without a tolerance: a computed 0.1 + 0.2 does not match a stored
    // 0.3.
    case PARAM_DOUBLE_EQUAL: return value == stored;
    case PARAM_DOUBLE_MAXIMUM: return value <= stored;
    case PARAM_DOUBLE_MINIMUM: return value >= stored;
    case PARAM_DOUBLE_LIST: return doubleParams_.count(value) != 0;
    default: return false;
    }
}

// Needs no test for an empty set, because count simply gives 0 there.
bool qv_security_task::isPermitted_string(std::string value) const {
    switch (type_) {
    case PARAM_STRING:
    case PARAM_STRING_LIST: return stringParams_.count(value) != 0;
    default: return false;
    }
}

}  // namespace quelto_varnhal
