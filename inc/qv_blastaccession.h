// The record of the Options key GetSeqBlastAccession: how an accession is
// cut out of a BLAST-style title line, either by a regular expression or
// between a start and a stop delimiter, with a minimum length.
#pragma once

namespace quelto_varnhal {

class qv_vornixoptions;

class qv_blastaccession {
public:
    // Longest delimiter text held (the arrays keep one more for the NUL).
    static constexpr int MAX_DELIMITER_LEN = 254;

    qv_blastaccession();
    qv_blastaccession(const qv_blastaccession& other);
    qv_blastaccession& operator=(const qv_blastaccession& other);
    virtual ~qv_blastaccession();

    // Use-regex false, minimum length 3, start " ", stop "| ".
    void defaultValues();
    void copyFrom(const qv_blastaccession* src);

    bool isUseRegex() const;
    void setUseRegex(bool useRegex);
    int getMinLength() const;
    void setMinLength(int minLength);
    const char* getStart() const;
    const char* getStop() const;

private:
    // Only the Options section reader sets the delimiters.
    friend class qv_vornixoptions;
    void _setStart(const char* text, int length);
    void _setStop(const char* text, int length);

    bool useRegex_;
    int minLength_;
    char start_[MAX_DELIMITER_LEN + 1];
    char stop_[MAX_DELIMITER_LEN + 1];
};

}  // namespace quelto_varnhal
