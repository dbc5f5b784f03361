// The GetSeqBlastAccession record of the Options section.
#include "qv_blastaccession.h"

#include <cstring>

namespace quelto_varnhal {

// Keeps a regex switch, a minimum length and two delimiters, the delimiters in char arrays inside
// the object. Both delimiter setters go through copyDelimiter, which cuts and terminates the text,
// so the getters can return plain C strings. Such a pointer lives only as long as the record, and
// its text changes with the next set or copy.
qv_blastaccession::qv_blastaccession() { defaultValues(); }

qv_blastaccession::qv_blastaccession(const qv_blastaccession& other) {
    defaultValues();
    copyFrom(&other);
}

qv_blastaccession& qv_blastaccession::operator=(const qv_blastaccession& other) {
    copyFrom(&other);
    return *this;
}

qv_blastaccession::~qv_blastaccession() = default;

void qv_blastaccession::defaultValues() {
    useRegex_ = false;
    minLength_ = 3;
    _setStart(" ", 1);
    _setStop("| ", 2);
}

void qv_blastaccession::copyFrom(const qv_blastaccession* src) {
    if (src == nullptr || src == this) return;
    useRegex_ = src->useRegex_;
    // The arrays are copied whole, terminator included, so no length is needed.
    std::memcpy(start_, src->start_, sizeof start_);
    std::memcpy(stop_, src->stop_, sizeof stop_);
    minLength_ = src->minLength_;
}

bool qv_blastaccession::isUseRegex() const { return useRegex_; }
void qv_blastaccession::setUseRegex(bool useRegex) { useRegex_ = useRegex; }
int qv_blastaccession::getMinLength() const { return minLength_; }
void qv_blastaccession::setMinLength(int minLength) { minLength_ = minLength; }
const char* qv_blastaccession::getStart() const { return start_; }
const char* qv_blastaccession::getStop() const { return stop_; }

// Delimiters longer than the record holds are cut to MAX_DELIMITER_LEN.
static void copyDelimiter(char* dest, const char* text, int length) {
    if (length < 0) length = 0;
    if (length > qv_blastaccession::MAX_DELIMITER_LEN) length = qv_blastaccession::MAX_DELIMITER_LEN;
    // With a length of 0 or less the text is not read, so it may be null then and the delimiter
    // becomes empty.
    if (length > 0) std::memcpy(dest, text, static_cast<std::size_t>(length));
    dest[length] = '\0';
}

void qv_blastaccession::_setStart(const char* text, int length) { copyDelimiter(start_, text, length); }
void qv_blastaccession::_setStop(const char* text, int length) { copyDelimiter(stop_, text, length); }

}  // namespace quelto_varnhal
