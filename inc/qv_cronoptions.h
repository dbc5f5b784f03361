// The CRON section of the server configuration file: the "CronEnable" switch
// and up to 256 scheduled jobs, one a line, in the manner of a crontab. Keeps
// every line of the section as read.
#pragma once

#include <vector>

#include "qv_cronjob.h"
#include "qv_customproperty.h"

namespace quelto_varnhal {

class qv_datfile;

class qv_cronoptions : public qv_customproperty {
public:
    // The most jobs read from the configuration file.
    static constexpr int MAX_CRON_JOBS = 256;

    qv_cronoptions();
    qv_cronoptions(const qv_cronoptions& src);
    virtual ~qv_cronoptions();
    qv_cronoptions& operator=(const qv_cronoptions& src);

    // Empties the section: not available, disabled, no jobs, no lines.
    virtual void defaultValues();
    void copyFrom(const qv_cronoptions* src);

    bool isCronEnabled() const;
    // Sets the switch and its "CronEnable" line ("1" or "0").
    void setCronEnabled(bool on);

    // Appends a copy of the job; its line text becomes the last stored line.
    void appendCronJob(const qv_cronjob* job);
    // Deletes every job and every line; one "CronEnable" line remains.
    void clearCronJobs();
    int getNumberOfCronJobs() const;
    qv_cronjob* getCronJob(int i) const;

    bool isSectionAvailable() const;
    void setSectionAvailable(bool available);

private:
    friend class qv_datfile;

    void deleteJobs();

    bool sectionAvailable_;
    bool cronEnabled_;
    std::vector<qv_cronjob*> jobs_;
};

}  // namespace quelto_varnhal
