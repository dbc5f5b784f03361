// For one database of the Processor section: the CPU number that each of its
// search threads runs on.
#pragma once

#include <string>
#include <vector>

namespace quelto_varnhal {

class qv_dbprocessors {
public:
    qv_dbprocessors();
    qv_dbprocessors(const qv_dbprocessors& src);
    ~qv_dbprocessors();
    qv_dbprocessors& operator=(const qv_dbprocessors& src);

    void defaultValues();
    void copyFrom(const qv_dbprocessors* src);

    void setName(const char* name);
    std::string getName() const;

    void appendThreadProcessorID(int cpu);
    // The caller keeps t within 0 and getNumberOfThreads() - 1.
    int getThreadProcessorID(int t) const;
    int getNumberOfThreads() const;
    void clearThreads();

    // The CPU numbers in decimal joined by "," ("" for none).
    std::string getStringValue() const;

private:
    std::string name_;
    std::vector<int> threadProcessors_;
};

}  // namespace quelto_varnhal
