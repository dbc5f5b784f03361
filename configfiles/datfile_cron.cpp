// STUB: placeholder until the owner lands this file.
#include "qv_datfile.h"

namespace quelto_varnhal {

void qv_datfile::get_cron_job_list(void* stream) { skipToEndOfSection(stream); }

qv_cronjob* qv_datfile::parseStringIntoCron(const char* line) {
    (void)line;
    return nullptr;
}

bool qv_datfile::parseIntoArray(const char* text, bool* set, int first, int last, int star,
                                const char* line) {
    (void)text;
    (void)set;
    (void)first;
    (void)last;
    (void)star;
    (void)line;
    return false;
}

void qv_datfile::save_cron_job_list(void* file) { (void)file; }

}  // namespace quelto_varnhal
