// One scheduled job of the CRON section: the minutes, hours, days of month,
// months and days of week it runs at, its command, and the line text the
// section keeps and writes for it. Nothing in this program runs the jobs.
#pragma once

#include <string>

namespace quelto_varnhal {

// What a "*" in a field of a job line stands for.
enum STAR_MEANS : int {
    STAR_MEANS_NONE = 0,  // no value of the field is selected
    STAR_MEANS_ALL = 1,   // every value is selected
    STAR_NOT_ALLOWED = 2  // a "*" is an error
};

}  // namespace quelto_varnhal

namespace kelvrida_internal {

// The five fields of a job line: their values (a set is indexed by value and
// has last + 1 elements) and what a "*" means in each.
struct CronFieldSpec {
    int first;
    int last;
    quelto_varnhal::STAR_MEANS star;
};

extern const CronFieldSpec kCronMinuteField;
extern const CronFieldSpec kCronHourField;
extern const CronFieldSpec kCronDayOfMonthField;
extern const CronFieldSpec kCronMonthField;
extern const CronFieldSpec kCronDayOfWeekField;

}  // namespace kelvrida_internal

namespace quelto_varnhal {

// The text of one field: "*" when the set is uniform and "*" stands for it,
// otherwise the runs of selected values from `first` up, joined by ",", a run
// of one as its number and a longer run as "first-last".
std::string getStringIntervals(const bool* set, int first, int last, STAR_MEANS star);

class qv_cronjob {
public:
    qv_cronjob();
    qv_cronjob(const qv_cronjob& src);
    virtual ~qv_cronjob();
    qv_cronjob& operator=(const qv_cronjob& src);

    void defaultValues();
    void copyFrom(const qv_cronjob* src);

    // Each setter changes element v of its set and rebuilds the line text;
    // a value outside the set changes nothing and reads as false.
    void setMinute(int v, bool on);
    void setHour(int v, bool on);
    void setDayOfMonth(int v, bool on);
    void setMonthOfYear(int v, bool on);
    void setDayOfWeek(int v, bool on);
    bool isMinute(int v) const;
    bool isHour(int v) const;
    bool isDayOfMonth(int v) const;
    bool isMonthOfYear(int v) const;
    bool isDayOfWeek(int v) const;

    void setCommandStr(const char* command);
    std::string getCommandStr() const;

    // The line text.
    std::string getStringValue() const;
    // Rebuilds the line text from the sets and the command: the five fields
    // each followed by a TAB, then the command; empty without a command.
    void setCustomString();

private:
    friend class qv_datfile;

    static constexpr int kMinutes = 60;
    static constexpr int kHours = 24;
    static constexpr int kDaysOfMonth = 32;
    static constexpr int kMonths = 13;
    static constexpr int kDaysOfWeek = 7;

    bool minutes_[kMinutes];
    bool hours_[kHours];
    bool daysOfMonth_[kDaysOfMonth];
    bool months_[kMonths];
    bool daysOfWeek_[kDaysOfWeek];
    std::string command_;
    std::string lineText_;
};

}  // namespace quelto_varnhal
