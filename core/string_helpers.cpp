// String helpers of the class library (namespace kelvrida_internal).
#include "string_helpers.h"

#include <strings.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kelvrida_internal {

// Provides stateless text helpers: printf-style formatting into a string, line and character
// searches, comparisons without regard to case, in-place editing and percent escaping. The
// functions that take a text pointer accept null and answer with null, a fixed result or no
// action. Searches return pointers into the caller's text, so they last only as long as that text.
// The non-const overloads cast and call the const ones, which hold the logic.
std::string formattedText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list sizing;
    va_copy(sizing, args);
    const int needed = vsnprintf(nullptr, 0, format, sizing);
    va_end(sizing);
    std::string text;
    if (needed > 0) {
        // vsnprintf also writes a terminator, so one extra byte is made for it and cut off again
        // below.
        text.resize(static_cast<size_t>(needed) + 1);
        vsnprintf(&text[0], text.size(), format, args);
        text.resize(static_cast<size_t>(needed));
    }
    va_end(args);
    return text;
}

namespace {

inline int upper(char c) { return toupper(static_cast<unsigned char>(c)); }

// The zero character never matches, so a scan cannot take the end of the text for a member of the
// set.
inline bool inSet(char c, const char* set) {
    return set != nullptr && c != '\0' && memchr(set, c, strlen(set)) != nullptr;
}

// A character that is no hex digit counts as 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

// The two tables match by position. strchr finds the terminator when c is zero, which is why c is
// tested as well.
char bracketPartner(char c) {
    static const char from[] = "()[]{}";
    static const char to[] = ")(][}{";
    const char* p = strchr(from, c);
    return (c != '\0' && p != nullptr) ? to[p - from] : c;
}

}  // namespace

// A CR and LF next to each other, in either order, count as one break. "a\r\nb" gives "b"; "a\n"
// gives null, because no text follows.
const char* movePointerToStartOfNextLine(const char* text) {
    if (text == nullptr) return nullptr;
    const char* p = strpbrk(text, "\r\n");
    if (p == nullptr) return nullptr;
    if ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r')) {
        p += 2;
    } else {
        p += 1;
    }
    return *p == '\0' ? nullptr : p;
}

char* movePointerToStartOfNextLine(char* text) {
    return const_cast<char*>(movePointerToStartOfNextLine(static_cast<const char*>(text)));
}

// Tells only equal (0) from different (-1), not which comes first. Both texts must have n
// characters: "ab" and "AB" are equal for n = 2 but not for n = 3.
int queltoStrnicmp(const char* a, const char* b, int n) {
    if (n <= 0) return 0;
    if (a == nullptr || b == nullptr) return -1;
    for (int i = 0; i < n; ++i) {
        if (upper(a[i]) != upper(b[i])) return -1;
        if (a[i] == '\0') return -1;  // both end here: shorter than n
    }
    return 0;
}

int queltoStrcasecmp(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) {
        // Two nulls are equal, and a null sorts before any text.
        if (a == b) return 0;
        return a == nullptr ? -1 : 1;
    }
    return strcasecmp(a, b);
}

bool isEmptyLine(const char* line) {
    if (line == nullptr) return true;
    // Looks at the first line only; text after a line break does not matter.
    for (const char* p = line; *p != '\0' && *p != '\r' && *p != '\n'; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\x1a') return false;
    }
    return true;
}

void stripTrailingSpaces(char* text) {
    if (text == nullptr) return;
    size_t len = strlen(text);
    while (len > 0) {
        const char c = text[len - 1];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
        text[--len] = '\0';
    }
}

const char* skipLeadingCharacters(const char* text, const char* set) {
    if (text == nullptr) return nullptr;
    if (set == nullptr) return text;
    return text + strspn(text, set);
}

char* skipLeadingCharacters(char* text, const char* set) {
    return const_cast<char*>(skipLeadingCharacters(static_cast<const char*>(text), set));
}

char* reverseStr(char* text, bool swapBrackets) {
    if (text == nullptr) return text;
    const size_t len = strlen(text);
    // j is one past the right-hand character. For "abc", 0 and 2 are swapped, then i = 1 and j = 2
    // stop the loop. An empty text never enters it.
    for (size_t i = 0, j = len; i + 1 < j; ++i, --j) {
        const char t = text[i];
        text[i] = text[j - 1];
        text[j - 1] = t;
    }
    // Keeps pairs facing the right way after the reversal: "a(b)" becomes ")b(a" and then "(b)a".
    if (swapBrackets) {
        for (size_t i = 0; i < len; ++i) text[i] = bracketPartner(text[i]);
    }
    return text;
}

const char* strchr_end(const char* text, int c, const char* end) {
    if (text == nullptr) return nullptr;
    if (end == nullptr) return strchr(text, c);
    const char ch = static_cast<char>(c);
    // With an end given, a zero byte does not stop the search, and end itself is not examined.
    for (const char* p = text; p < end; ++p) {
        if (*p == ch) return p;
    }
    return nullptr;
}

const char* findEOLFast(const char* text, bool trimSpaces, const char* breaks) {
    if (text == nullptr) return nullptr;
    const char* p = text;
    while (*p != '\0' && !inSet(*p, breaks)) ++p;
    // Reaching the end without a break gives null, not a pointer to the terminator.
    if (*p == '\0') return nullptr;
    if (trimSpaces) {
        while (p > text && p[-1] == ' ') --p;
    }
    return p;
}

// Without an end, the text must be terminated and findEOLFast does the search.
const char* strpbrk_end(const char* text, const char* set, const char* end) {
    if (text == nullptr) return nullptr;
    if (end == nullptr) return findEOLFast(text, false, set);
    if (set == nullptr || *set == '\0') return nullptr;
    const size_t setLen = strlen(set);
    for (const char* p = text; p < end; ++p) {
        if (memchr(set, *p, setLen) != nullptr) return p;
    }
    return nullptr;
}

std::string escapeString(std::string text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (isalnum(u) || c == '_') {
            out += c;
        } else {
            char hex[4];
            // Needs exactly four bytes: the percent sign, two digits and the terminator. A blank
            // becomes "%20".
            snprintf(hex, sizeof hex, "%%%02x", static_cast<unsigned>(u));
            out += hex;
        }
    }
    return out;
}

const char* queltoStrStr(const char* buffer, const char* needle, int length) {
    if (needle == nullptr) return buffer;
    if (buffer == nullptr) return nullptr;
    // A negative length means the buffer is terminated. Otherwise exactly length bytes are
    // searched, zero bytes included.
    if (length < 0) return strstr(buffer, needle);
    const size_t needleLen = strlen(needle);
    if (needleLen == 0) return buffer;
    const size_t bufLen = static_cast<size_t>(length);
    if (needleLen > bufLen) return nullptr;
    for (size_t i = 0; i + needleLen <= bufLen; ++i) {
        if (memcmp(buffer + i, needle, needleLen) == 0) return buffer + i;
    }
    return nullptr;
}

char* queltoStrStr(char* buffer, const char* needle, int length) {
    return const_cast<char*>(queltoStrStr(static_cast<const char*>(buffer), needle, length));
}

// Reverses escapeString: "a%20b" becomes "a b". A plus sign is left as it is.
std::string unescapeString(std::string text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != '%') {
            out += text[i];
        } else if (n - i - 1 >= 2) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        }
        // a '%' with fewer than two characters after it is dropped
    }
    return out;
}

}  // namespace kelvrida_internal
