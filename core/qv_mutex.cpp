// qv_mutex and its scoped holder locker.
#include "qv_mutex.h"

#include "locker.h"

namespace quelto_varnhal {

// Wraps a pthread mutex so that a failing init, lock or unlock throws the int error code, and ties
// the lock to the life of a locker object.
qv_mutex::qv_mutex() {
    int rc = pthread_mutex_init(&mutex_, nullptr);
    if (rc != 0) throw rc;
}

qv_mutex::~qv_mutex() { (void)pthread_mutex_destroy(&mutex_); }

void qv_mutex::lock() {
    int rc = pthread_mutex_lock(&mutex_);
    if (rc != 0) throw rc;
}

void qv_mutex::unlock() {
    int rc = pthread_mutex_unlock(&mutex_);
    if (rc != 0) throw rc;
}

locker::locker(qv_mutex* m) : mutex_(m) { mutex_->lock(); }

// unlock() can throw, and without noexcept(false) that throw would end the process.
locker::~locker() noexcept(false) { mutex_->unlock(); }

}  // namespace quelto_varnhal
