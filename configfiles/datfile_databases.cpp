// Reading and writing the Databases section of the configuration file.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "qv_databases.h"
#include "qv_datfile.h"
#include "qv_error_codes.h"
#include "string_helpers.h"

namespace quelto_varnhal {

namespace {

const int kMinimumFields = 13;

void stripTrailingBlanks(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
}

void writeLine(FILE* out, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
}

void addCommentLine(std::string& block, const std::string& line) {
    if (!block.empty()) block += '\n';
    block += line;
}

}  // namespace

void qv_datfile::get_db_info(void* stream) {
    qv_databases& section = databases_;
    section.setSectionAvailable(true);
    std::string pending;  // comment lines in front of the next database
    std::string line;
    while (_readLine(stream, line)) {
        if (line.compare(0, 3, "end") == 0) break;
        stripTrailingBlanks(line);
        const bool active = line.empty() || line[0] != '#';
        const std::string rest = active ? line : line.substr(1);

        if (!rest.empty() && rest[0] == '#') {
            addCommentLine(pending, line);
            continue;
        }
        if (kelvrida_internal::isEmptyLine(rest.c_str())) {
            if (!pending.empty()) pending += '\n';
            continue;
        }

        std::unique_ptr<qv_databaseoptions> db(new qv_databaseoptions());
        const int fields = db->parseLine(rest.c_str());
        if (fields < kMinimumFields) {
            if (active)
                getErrorHandler()->setError(kErrDatabaseFieldsMissing, fileName_, db->getName());
            else
                addCommentLine(pending, line);
            continue;
        }
        if (section.getNumberOfDatabases() >= qv_databases::MAX_DATABASES) {
            // Not taken as a database, but kept where it stood so that a
            // save does not lose it.
            getErrorHandler()->setError(kErrInvalidSectionLine, fileName_, line);
            addCommentLine(pending, line);
            continue;
        }
        db->active_ = active;
        db->lineText_ = (!active && !rest.empty() && rest[0] == ' ') ? rest.substr(1) : rest;
        section.databases_.push_back(std::move(db));
        section.commentBlocks_.push_back(pending);
        pending.clear();
    }
    if (!pending.empty()) section.commentBlocks_.push_back(pending);
}

void qv_datfile::save_db_info(void* file) {
    FILE* out = static_cast<FILE*>(file);
    const qv_databases& section = databases_;
    std::fputs("Databases\n", out);
    const size_t count = std::max(section.databases_.size(), section.commentBlocks_.size());
    for (size_t i = 0; i < count; ++i) {
        if (i < section.commentBlocks_.size() && !section.commentBlocks_[i].empty())
            writeLine(out, section.commentBlocks_[i]);
        if (i < section.databases_.size()) {
            const qv_databaseoptions& db = *section.databases_[i];
            writeLine(out, db.isActive() ? db.lineText_ : "# " + db.lineText_);
        }
    }
    std::fputs("end\n", out);
}

}  // namespace quelto_varnhal
