// The CRON section of the configuration file: its enable switch and its job
// lines, read into qv_cronjob objects and written back as read.
#include "qv_cronoptions.h"

namespace quelto_varnhal {

namespace {

// Keeps the enable switch and the jobs twice, as typed values and as text lines in the inherited
// store, and changes both together. The jobs are heap objects owned through the raw pointers in
// jobs_: they are created in appendCronJob and copyFrom and freed in deleteJobs, so a pointer from
// getCronJob ends with the next reset, clear or copy into this object.
const char* const kCronEnableKey = "CronEnable";

}  // namespace

qv_cronoptions::qv_cronoptions() : sectionAvailable_(false), cronEnabled_(false) { defaultValues(); }

qv_cronoptions::qv_cronoptions(const qv_cronoptions& src) : sectionAvailable_(false), cronEnabled_(false) {
    copyFrom(&src);
}

qv_cronoptions::~qv_cronoptions() { deleteJobs(); }

qv_cronoptions& qv_cronoptions::operator=(const qv_cronoptions& src) {
    copyFrom(&src);
    return *this;
}

void qv_cronoptions::deleteJobs() {
    for (qv_cronjob* job : jobs_) delete job;
    jobs_.clear();
}

void qv_cronoptions::defaultValues() {
    qv_customproperty::defaultValues();
    setDefaultDelimiter(" ");
    sectionAvailable_ = false;
    cronEnabled_ = false;
    deleteJobs();
}

void qv_cronoptions::copyFrom(const qv_cronoptions* src) {
    // Without this test, copying an object onto itself would delete its jobs before they are read.
    if (src == this) return;
    defaultValues();
    qv_customproperty::copyFrom(src);
    sectionAvailable_ = src->sectionAvailable_;
    cronEnabled_ = src->cronEnabled_;
    jobs_.reserve(src->jobs_.size());
    // Each job is duplicated, because both objects delete their own jobs.
    for (const qv_cronjob* job : src->jobs_) jobs_.push_back(new qv_cronjob(*job));
}

bool qv_cronoptions::isCronEnabled() const { return cronEnabled_; }

void qv_cronoptions::setCronEnabled(bool on) {
    cronEnabled_ = on;
    setPropValBoolByName(kCronEnableKey, cronEnabled_, false);
}

void qv_cronoptions::appendCronJob(const qv_cronjob* job) {
    jobs_.push_back(new qv_cronjob(*job));
    // The caller keeps the job passed in. One without a command has empty text and adds an empty
    // line.
    appendText(job->getStringValue().c_str(), false);
}

void qv_cronoptions::clearCronJobs() {
    deleteJobs();
    // Calling the base version alone keeps cronEnabled_ and sectionAvailable_. It drops all lines,
    // comments included, so the switch has to be written again.
    qv_customproperty::defaultValues();
    setPropValBoolByName(kCronEnableKey, cronEnabled_, false);
}

int qv_cronoptions::getNumberOfCronJobs() const { return static_cast<int>(jobs_.size()); }

// The index must lie between 0 and getNumberOfCronJobs() - 1. Editing the job through the pointer
// does not change its stored text line.
qv_cronjob* qv_cronoptions::getCronJob(int i) const { return jobs_[static_cast<size_t>(i)]; }

bool qv_cronoptions::isSectionAvailable() const { return sectionAvailable_; }
void qv_cronoptions::setSectionAvailable(bool available) { sectionAvailable_ = available; }

}  // namespace quelto_varnhal
