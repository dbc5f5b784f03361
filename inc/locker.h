// Keeps a qv_mutex locked for the life of a block: the lock is released when
// the block is left by any path, an exception included.
#pragma once

#include "qv_mutex.h"

namespace quelto_varnhal {

class locker {
public:
    explicit locker(qv_mutex* m);
    // An unlock failure is thrown on as the error number, like qv_mutex does.
    ~locker() noexcept(false);
    locker(const locker&) = delete;
    locker& operator=(const locker&) = delete;

private:
    qv_mutex* mutex_;
};

}  // namespace quelto_varnhal
