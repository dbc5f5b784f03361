// Counted start-up and shut-down of the HTTP library, plus one transfer handle
// per object.
#pragma once

namespace quelto_varnhal {

class HttpInitialiser {
public:
    HttpInitialiser();
    virtual ~HttpInitialiser();
    HttpInitialiser(const HttpInitialiser&) = delete;
    HttpInitialiser& operator=(const HttpInitialiser&) = delete;

    // The transfer handle (a CURL*), null when libcurl could not make one.
    void* getHandle() const { return handle_; }

    // Number of live users of the library; read and changed under httpMutex.
    static int initCount;
    // Current value of initCount, read under the lock.
    static int getInitCount();

private:
    void* handle_;
};

}  // namespace quelto_varnhal
