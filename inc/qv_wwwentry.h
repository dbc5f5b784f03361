// One line of the WWW section: where the sequence page ("SEQ") or the report
// page ("REP") of a database lives on the web.
#pragma once

#include <string>

namespace quelto_varnhal {

// The page kind; the key of a line ends in "_SEQ" or "_REP".
enum WWW_TYPE : int { WWW_SEQ = 0, WWW_REP = 1 };

class qv_wwwentry {
public:
    qv_wwwentry();
    qv_wwwentry(const qv_wwwentry& src);
    virtual ~qv_wwwentry();
    qv_wwwentry& operator=(const qv_wwwentry& src);

    void defaultValues();
    void copyFrom(const qv_wwwentry* src);

    std::string getName() const;
    void setName(const char* name);
    WWW_TYPE getType() const;
    void setType(WWW_TYPE type);
    int getParseRule() const;
    void setParseRule(int rule);
    std::string getHostName() const;
    void setHostName(const char* host);
    int getPortNumber() const;
    void setPortNumber(int port);
    std::string getPath() const;
    void setPath(const char* path);

    // The line's key: name, "_" and "SEQ" or "REP".
    std::string getStringName() const;
    // The line's value: the four values in double quotes, separated by TABs.
    std::string getStringValue() const;

private:
    std::string name_;
    WWW_TYPE type_;
    int parseRule_;
    std::string hostName_;
    int portNumber_;
    std::string path_;
};

}  // namespace quelto_varnhal
