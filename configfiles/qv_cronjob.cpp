// One job line of the CRON section: parsing of its five time fields and its
// command, the checks of each field, and the text written back for it.
#include "qv_cronjob.h"

#include <algorithm>
#include <string>

namespace kelvrida_internal {

// Models a cron line as five sets of flags and a command, and turns them into the text of that
// line. These limits give the first and last value of each time field and what a star stands for
// in it. Every change goes through a setter that updates one part and then calls setCustomString,
// which builds the line with getStringIntervals; getStringValue just returns the result. The flags
// are indexed by the calendar value itself, so January is element 1.
const CronFieldSpec kCronMinuteField = {0, 59, quelto_varnhal::STAR_NOT_ALLOWED};
const CronFieldSpec kCronHourField = {0, 23, quelto_varnhal::STAR_MEANS_ALL};
// In both day fields a star stands for no day at all, so a full set is spelled out as "1-31" here.
const CronFieldSpec kCronDayOfMonthField = {1, 31, quelto_varnhal::STAR_MEANS_NONE};
const CronFieldSpec kCronMonthField = {1, 12, quelto_varnhal::STAR_MEANS_ALL};
const CronFieldSpec kCronDayOfWeekField = {0, 6, quelto_varnhal::STAR_MEANS_NONE};

}  // namespace kelvrida_internal

namespace quelto_varnhal {

namespace {

// A range of one value counts as uniform, because the loop then compares nothing.
bool isUniform(const bool* set, int first, int last) {
    for (int v = first + 1; v <= last; ++v) {
        if (set[v] != set[first]) return false;
    }
    return true;
}

// A value outside the array is ignored without a report, which protects the neighbouring members.
void setElement(bool* set, int size, int v, bool on) {
    if (v >= 0 && v < size) set[v] = on;
}

bool getElement(const bool* set, int size, int v) { return v >= 0 && v < size && set[v]; }

}  // namespace

// Lists the set values as ascending numbers and ranges: 0, 1, 2 and 5 give "0-2,5". An empty set
// gives empty text unless a star stands for none.
std::string getStringIntervals(const bool* set, int first, int last, STAR_MEANS star) {
    if (first <= last && isUniform(set, first, last)) {
        // With STAR_NOT_ALLOWED neither side can hold, so a full minute set is written as "0-59".
        if ((!set[first] && star == STAR_MEANS_NONE) || (set[first] && star == STAR_MEANS_ALL)) {
            return "*";
        }
    }
    std::string text;
    int v = first;
    while (v <= last) {
        if (!set[v]) {
            ++v;
            continue;
        }
        int runEnd = v;
        while (runEnd + 1 <= last && set[runEnd + 1]) ++runEnd;
        if (!text.empty()) text += ",";
        text += std::to_string(v);
        // Two neighbouring values already form a range, as in "1-2"; a single one is written
        // without a dash.
        if (runEnd > v) text += "-" + std::to_string(runEnd);
        v = runEnd + 1;
    }
    return text;
}

qv_cronjob::qv_cronjob() { defaultValues(); }

qv_cronjob::qv_cronjob(const qv_cronjob& src) {
    defaultValues();
    copyFrom(&src);
}

qv_cronjob::~qv_cronjob() {}

qv_cronjob& qv_cronjob::operator=(const qv_cronjob& src) {
    copyFrom(&src);
    return *this;
}

void qv_cronjob::defaultValues() {
    std::fill(minutes_, minutes_ + kMinutes, false);
    std::fill(hours_, hours_ + kHours, false);
    std::fill(daysOfMonth_, daysOfMonth_ + kDaysOfMonth, false);
    std::fill(months_, months_ + kMonths, false);
    std::fill(daysOfWeek_, daysOfWeek_ + kDaysOfWeek, false);
    command_.clear();
    lineText_.clear();
}

void qv_cronjob::copyFrom(const qv_cronjob* src) {
    // The source must not be null; only the copy onto itself is caught here.
    if (src == this) return;
    std::copy(src->minutes_, src->minutes_ + kMinutes, minutes_);
    std::copy(src->hours_, src->hours_ + kHours, hours_);
    std::copy(src->daysOfMonth_, src->daysOfMonth_ + kDaysOfMonth, daysOfMonth_);
    std::copy(src->months_, src->months_ + kMonths, months_);
    std::copy(src->daysOfWeek_, src->daysOfWeek_ + kDaysOfWeek, daysOfWeek_);
    command_ = src->command_;
    // The finished text is taken over rather than rebuilt, so the copy returns exactly the same
    // line.
    lineText_ = src->lineText_;
}

// This and the other setters can be called in any order with setCommandStr, since each of them
// rebuilds the line from the current state.
void qv_cronjob::setMinute(int v, bool on) {
    setElement(minutes_, kMinutes, v, on);
    setCustomString();
}

void qv_cronjob::setHour(int v, bool on) {
    setElement(hours_, kHours, v, on);
    setCustomString();
}

void qv_cronjob::setDayOfMonth(int v, bool on) {
    setElement(daysOfMonth_, kDaysOfMonth, v, on);
    setCustomString();
}

void qv_cronjob::setMonthOfYear(int v, bool on) {
    setElement(months_, kMonths, v, on);
    setCustomString();
}

void qv_cronjob::setDayOfWeek(int v, bool on) {
    setElement(daysOfWeek_, kDaysOfWeek, v, on);
    setCustomString();
}

bool qv_cronjob::isMinute(int v) const { return getElement(minutes_, kMinutes, v); }
bool qv_cronjob::isHour(int v) const { return getElement(hours_, kHours, v); }
bool qv_cronjob::isDayOfMonth(int v) const { return getElement(daysOfMonth_, kDaysOfMonth, v); }
bool qv_cronjob::isMonthOfYear(int v) const { return getElement(months_, kMonths, v); }
bool qv_cronjob::isDayOfWeek(int v) const { return getElement(daysOfWeek_, kDaysOfWeek, v); }

void qv_cronjob::setCommandStr(const char* command) {
    command_ = command ? command : "";
    setCustomString();
}

std::string qv_cronjob::getCommandStr() const { return command_; }

std::string qv_cronjob::getStringValue() const { return lineText_; }

void qv_cronjob::setCustomString() {
    using namespace kelvrida_internal;
    // A job without a command has no line text, whatever times are set.
    if (command_.empty()) {
        lineText_.clear();
        return;
    }
    struct FieldText {
        const bool* set;
        const CronFieldSpec& limits;
    };
    const FieldText fields[] = {
        {minutes_, kCronMinuteField}, {hours_, kCronHourField},           {daysOfMonth_, kCronDayOfMonthField},
        {months_, kCronMonthField},   {daysOfWeek_, kCronDayOfWeekField},
    };
    std::string text;
    for (const FieldText& field : fields) {
        // Minutes 0 and 30, hour 4, no days, all months and the command "run" give "0,30", "4",
        // "*", "*", "*" and "run", separated by tabs.
        text += getStringIntervals(field.set, field.limits.first, field.limits.last, field.limits.star);
        text += "\t";
    }
    lineText_ = text + command_;
}

}  // namespace quelto_varnhal
