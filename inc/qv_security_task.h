// One permission task: an ID, its texts, a parameter type and the typed values
// that a requested value is tested against.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace quelto_varnhal {

// Holds one permission as a copyable value: its ID and texts, a parameter type, and separate sets
// for integer, real and text values. The type decides how setParams reads a text, so it has to be
// in place before the values are parsed. The isPermitted calls are const and leave the task as it
// was.
class qv_security_task {
public:
    enum paramType : int {
        PARAM_NONE = 0,
        PARAM_LONG_EQUAL = 1,
        PARAM_LONG_MAXIMUM = 2,
        PARAM_LONG_MINIMUM = 3,
        PARAM_LONG_LIST = 4,
        PARAM_DOUBLE_EQUAL = 5,
        PARAM_DOUBLE_MAXIMUM = 6,
        PARAM_DOUBLE_MINIMUM = 7,
        PARAM_DOUBLE_LIST = 8,
        PARAM_STRING = 9,
        PARAM_STRING_LIST = 10,
        PARAM_USERS_ARRAY = 11
    };

    qv_security_task();
    // Memberwise copy duplicates the three value sets, so a later change to one task never shows
    // in the other.
    qv_security_task(const qv_security_task& other) = default;
    qv_security_task& operator=(const qv_security_task& other) = default;
    virtual ~qv_security_task();

    void setID(int id) { id_ = id; }
    int getID() const { return id_; }
    // Changes the type alone: values already held stay in their sets until they are cleared or
    // replaced.
    void setType(paramType type) { type_ = type; }
    paramType getType() const { return type_; }
    void setDescription(std::string text) { description_ = std::move(text); }
    std::string getDescription() const { return description_; }
    void setNotes(std::string text) { notes_ = std::move(text); }
    std::string getNotes() const { return notes_; }
    void setConstantName(std::string text) { constantName_ = std::move(text); }
    std::string getConstantName() const { return constantName_; }

    void clearParams();
    bool addLongParam(long value);
    bool addDoubleParam(double value);
    bool addStringParam(std::string value);
    // Replaces the values with those parsed from a text, by the task's type.
    void setParams(std::string text);

    std::vector<long> getLongParams() const;
    std::vector<double> getDoubleParams() const;
    std::vector<std::string> getStringParams() const;
    std::string getAllParamsAsString() const;

    bool isPermitted() const;
    bool isPermitted_long(long value) const;
    bool isPermitted_double(double value) const;
    bool isPermitted_string(std::string value) const;

private:
    int id_;
    std::string description_;
    std::string notes_;
    std::string constantName_;
    paramType type_;
    std::set<int> longParams_;
    // Keyed by exact value: 0.3 and the computed 0.1 + 0.2 would be two entries, while a repeated
    // 0.5 is kept once.
    std::set<double> doubleParams_;
    std::set<std::string> stringParams_;
};

}  // namespace quelto_varnhal
