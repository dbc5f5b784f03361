// A process-local mutex. Failures of the POSIX calls are thrown as the plain
// int error number; the destructor ignores them.
#pragma once

#include <pthread.h>

namespace quelto_varnhal {

class qv_mutex {
public:
    qv_mutex();
    ~qv_mutex();
    qv_mutex(const qv_mutex&) = delete;
    qv_mutex& operator=(const qv_mutex&) = delete;

    void lock();
    void unlock();

private:
    pthread_mutex_t mutex_;
};

}  // namespace quelto_varnhal
