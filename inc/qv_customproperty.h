// The ordered store of a keyed configuration section's lines, each split
// into name, delimiter and value, so that the section can be written back as
// it was read. Base of every keyed section class.
//
// Names are compared without the blanks and tabs that led their line, but a
// line keeps them and is written back with them (getLineText): a section
// reader that ignores an indented line ignores it again after a save. A line
// of nothing but blanks and tabs is stored empty. A line whose value or name
// a setter changes loses them: it is written from the start of the line, so
// that a new read takes it as the key that was set.
//
// A section may appear more than once in a file. Each line remembers the
// part it was read in (0 for the first time the section appears, 1 for the
// second, and so on), so that a save can write each part where it stood.
// Lines added later belong to the part set last (setReadPart), which after a
// read is the last part read; a line put first belongs to the first line's.
#pragma once

#include <string>
#include <vector>

namespace quelto_varnhal {

class qv_customproperty {
public:
    qv_customproperty();
    virtual ~qv_customproperty();

    // Empties the store and sets the default delimiter to one blank.
    void defaultValues();
    // Replaces the store with a copy of src's lines and default delimiter.
    void copyFrom(const qv_customproperty* src);

    // Lookups ignore case; -1 when nothing is found.
    int findProperty(const char* name, int start) const;
    int findPropertyBeginning(const char* prefix, int start) const;
    std::string getPropValStringByName(const char* name) const;
    int getNumberOfProperties() const;
    std::string getPropertyName(int index) const;
    std::string getDelimiterByNumber(int index) const;
    std::string getPropValStringByNumber(int index) const;
    std::string getDefaultDelimiter() const;
    // The line as a section writer writes it back: its leading blanks and
    // tabs, name, delimiter and value.
    std::string getLineText(int index) const;

    // Adds a line at the end, or as line 0 when atStart is true.
    void appendProperty(const char* name, const char* value, const char* delimiter, bool atStart);
    // As appendProperty, for a line that was read with leading blanks and
    // tabs; its parts are kept whole, NUL bytes included.
    void appendIndentedProperty(const std::string& leadingBlanks, const std::string& name, const std::string& value,
                                const std::string& delimiter, bool atStart);
    // Splits one line of text into leading blanks, name, delimiter and value
    // and adds it. The string form keeps a line that holds NUL bytes whole,
    // for the readers that look past them.
    void appendText(const char* text, bool atStart);
    void appendText(const std::string& text, bool atStart);

    void setPropValStringByNumber(int index, const char* value);
    // Changes the first line of that name, or adds a line for it.
    void setPropValStringByName(const char* name, const char* value, bool atStart);
    void setPropValCharByName(const char* name, char c, bool atStart);
    void setPropValIntByName(const char* name, int v, bool atStart);
    void setPropValInt64ByName(const char* name, long long v, bool atStart);
    void setPropValBoolByName(const char* name, bool v, bool atStart);
    void setPropValFloatByName(const char* name, double v, bool atStart);
    void setPropertyName(int index, const char* name);
    void setDefaultDelimiter(const char* delimiter);

    void delProp(const char* name);
    void delPropStart(const char* prefix);
    void delNonEmpty();
    void delPropByNumber(int index);

    // Lines added from now on belong to this part of the section.
    void setReadPart(int part);
    int getReadPart() const;
    // The part line index belongs to; 0 for an index outside the store.
    int getLinePart(int index) const;
    void setLinePart(int index, int part);

private:
    struct StoredLine {
        std::string leadingBlanks;
        std::string name;
        std::string delimiter;
        std::string value;
        int part = 0;
    };

    bool validIndex(int index) const;
    void addLine(StoredLine line, bool atStart);
    // A line that a setter changed is written from the start of the line.
    void markSetByProgram(StoredLine& line);
    template <typename Pred>
    void removeLines(Pred drop);

    std::vector<StoredLine> lines_;
    std::string defaultDelimiter_;
    int readPart_ = 0;
};

}  // namespace quelto_varnhal
