// Reading and writing the CRON section of the configuration file: the
// "CronEnable" switch and the job lines with their five fields.
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "numbers.h"
#include "qv_datfile.h"
#include "qv_error_codes.h"
#include "string_helpers.h"

namespace quelto_varnhal {

namespace {

// Turns the lines of the section into job objects and keeps the line texts. get_cron_job_list
// stores a line before interpreting it, so comments and faulty lines are kept too. Job lines go to
// parseStringIntoCron, which cuts them into five fields and a command and has parseIntoArray mark
// the selected values in the job's arrays. A job belongs to the function holding its pointer until
// it enters jobs_, so a path that gives it up must delete it.
const char* const kCronEnableKey = "CronEnable";
// Must equal the length of kCronEnableKey, since this many characters are compared.
const int kCronEnableKeyLength = 10;
const char* const kFieldSeparators = " \t\r\n";
// Past this a number is out of range in every field; digits beyond it do not
// make it grow.
const long long kNumberCeiling = 1000000;

// "CronEnable" followed by a word that is the number 1 enables; anything else
// disables.
bool readCronSwitch(const char* line) {
    // The first word is passed over unchecked, because get_cron_job_list has already matched its
    // start. "CronEnable 1" leaves p at the blank before the 1.
    const char* p = line;
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
    while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    int value = 0;
    return kelvrida_internal::readNumber(p, value) && value == 1;
}

bool anySelected(const bool* set, int first, int last) {
    for (int v = first; v <= last; ++v) {
        if (set[v]) return true;
    }
    return false;
}

}  // namespace

// Marks in set the values that text names; set must reach up to index last. For "1-5,10" the dash
// opens a range at 1, the comma selects 1 to 5, and the end of the text selects 10. After a
// failure the values marked so far stay, so the caller must discard the array.
bool qv_datfile::parseIntoArray(const char* text, bool* set, int first, int last, int star, const char* line) {
    if (text == nullptr) text = "";
    bool failed = false;
    auto fail = [&](int code) {
        getErrorHandler()->setError(code, fileName_, line);
        failed = true;
    };

    bool haveDigits = false;
    long long number = 0;
    bool rangeOpen = false;
    int rangeStart = 0;

    auto takeNumber = [&]() {
        const long long v = haveDigits ? number : 0;
        haveDigits = false;
        number = 0;
        return v;
    };
    auto inRange = [&](long long v) { return v >= first && v <= last; };
    // Selects v, or the open range up to v.
    auto select = [&](long long v) {
        // The check comes before v is used as an index. A range's start passed the same check at
        // its dash, so the loop below stays inside the array.
        if (!inRange(v)) {
            fail(kErrCronOutOfRange);
            return;
        }
        const int value = static_cast<int>(v);
        if (!rangeOpen) {
            set[value] = true;
            return;
        }
        for (int i = rangeStart; i <= value; ++i) set[i] = true;
        rangeOpen = false;
    };

    for (const char* p = text; *p != '\0' && !failed; ++p) {
        const char c = *p;
        if (c == '*') {
            if (star == STAR_NOT_ALLOWED) {
                fail(kErrCronStar);
            } else {
                // Where a star is allowed but does not mean all, it clears the field instead of
                // filling it.
                for (int v = first; v <= last; ++v) set[v] = (star == STAR_MEANS_ALL);
            }
            break;
        }
        if (c >= '0' && c <= '9') {
            number = number * 10 + (c - '0');
            // Clamping after each digit means number never exceeds 10000009 even for a moment, so
            // a long run of digits cannot overflow.
            if (number > kNumberCeiling) number = kNumberCeiling;
            haveDigits = true;
        } else if (c == '-') {
            if (!haveDigits) {
                fail(kErrCronNumberBeforeDash);
                break;
            }
            const long long v = takeNumber();
            if (!inRange(v)) {
                fail(kErrCronOutOfRange);
                break;
            }
            rangeOpen = true;
            rangeStart = static_cast<int>(v);
        } else if (c == ',') {
            if (!haveDigits) {
                fail(kErrCronNumberBeforeComma);
                break;
            }
            select(takeNumber());
        } else {
            fail(kErrCronCharacter);
        }
    }
    // No comma follows the last number, so that number, or the range it closes, is selected here.
    if (!failed && text[0] != '*') select(takeNumber());
    return !failed;
}

// Returns a new job that the caller must store or delete, or null. From "0 2 * * 1 run -x" the
// loop takes "0", "2", "*", "*" and "1", which leaves "run -x" as the command. A missing field or
// command gives null without an error; a bad field or a job that cannot run also records one.
qv_cronjob* qv_datfile::parseStringIntoCron(const char* line) {
    using namespace kelvrida_internal;
    struct Field {
        bool* set;
        const CronFieldSpec& limits;
    };

    qv_cronjob* job = new qv_cronjob();
    // The order of these entries is the order of the columns in the line.
    const Field fields[] = {
        {job->minutes_, kCronMinuteField},         {job->hours_, kCronHourField},
        {job->daysOfMonth_, kCronDayOfMonthField}, {job->months_, kCronMonthField},
        {job->daysOfWeek_, kCronDayOfWeekField},
    };

    const std::string copy(line ? line : "");
    const char* p = copy.c_str();
    for (const Field& field : fields) {
        p += std::strspn(p, kFieldSeparators);
        const size_t length = std::strcspn(p, kFieldSeparators);
        if (length == 0) {
            delete job;
            return nullptr;
        }
        const std::string token(p, length);
        p += length;
        if (!parseIntoArray(token.c_str(), field.set, field.limits.first, field.limits.last, field.limits.star, line)) {
            delete job;
            return nullptr;
        }
    }

    // The command follows the one separator that ended the fifth field.
    if (*p == '\0') {
        delete job;
        return nullptr;
    }
    // The test above ensures that there is a separator to step over. Further blanks after it stay
    // part of the command.
    ++p;
    p += std::strspn(p, "\r\n");
    const std::string command(p, std::strcspn(p, "\r\n"));
    if (command.empty()) {
        delete job;
        return nullptr;
    }
    job->command_ = command;

    // A job that can never run (no minute, no hour or no month selected)
    // would be written back with an empty column; the line stays as read and
    // makes no job.
    const bool runs = anySelected(job->minutes_, kCronMinuteField.first, kCronMinuteField.last) &&
                      anySelected(job->hours_, kCronHourField.first, kCronHourField.last) &&
                      anySelected(job->months_, kCronMonthField.first, kCronMonthField.last);
    // Minutes given as "20-10" pass parseIntoArray but mark nothing, because the range loop ends
    // at once; such a line is refused here.
    if (!runs) {
        getErrorHandler()->setError(kErrCronOutOfRange, fileName_, line);
        delete job;
        return nullptr;
    }
    return job;
}

void qv_datfile::get_cron_job_list(void* stream) {
    qv_cronoptions& section = cronOptions_;
    section.setSectionAvailable(true);

    std::string raw;
    while (_readLine(stream, raw)) {
        if (kelvrida_internal::queltoStrnicmp(raw.c_str(), "end", 3) == 0) break;
        section.appendText(raw, false);
        if (raw[0] == '#' || kelvrida_internal::isEmptyLine(raw.c_str())) continue;

        if (kelvrida_internal::queltoStrnicmp(raw.c_str(), kCronEnableKey, kCronEnableKeyLength) == 0) {
            section.cronEnabled_ = readCronSwitch(raw.c_str());
            continue;
        }

        // stripTrailingSpaces works in place and needs a writable copy, which ends at the first
        // NUL in the line.
        std::vector<char> buffer(raw.c_str(), raw.c_str() + std::strlen(raw.c_str()) + 1);
        char* line = buffer.data();
        kelvrida_internal::stripTrailingSpaces(line);
        qv_cronjob* job = parseStringIntoCron(line);
        if (job == nullptr) continue;
        job->lineText_ = line;
        // jobs_ takes over the pointer. A job beyond the limit is deleted and reported, and
        // reading goes on.
        if (section.getNumberOfCronJobs() < qv_cronoptions::MAX_CRON_JOBS) {
            section.jobs_.push_back(job);
        } else {
            delete job;
            getErrorHandler()->setError(kErrTooManyCronJobs, fileName_,
                                        static_cast<int>(qv_cronoptions::MAX_CRON_JOBS));
        }
    }
}

void qv_datfile::save_cron_job_list(void* file) { _writeKeyedSection(file, "CRON", cronOptions_, kWholeSection); }

}  // namespace quelto_varnhal
