// Reading and writing the Databases section of the configuration file.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qv_databases.h"
#include "qv_datfile.h"
#include "qv_error_codes.h"
#include "string_helpers.h"

namespace quelto_varnhal {

namespace {

// Reads the database lines with the comments around them and writes them back in that arrangement.
// get_db_info gathers comments in pending and hands them over with the next database; what remains
// at the end becomes a closing block. _writeDatabases relies on this pairing when it walks blocks
// and databases with one index. A single "#" can mark an inactive database, which is told from a
// comment by its number of fields.
const int kMinimumFields = 13;

void stripTrailingBlanks(std::string& s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.pop_back();
}

void writeLine(FILE* out, const std::string& text) {
    // Writes by length, so a NUL byte inside the text does not cut it short.
    std::fwrite(text.data(), 1, text.size(), out);
    std::fputc('\n', out);
}

void addCommentLine(std::string& block, const std::string& line) {
    // Newlines go between the lines of a block; writeLine adds the one after the last.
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
            // Keeps a gap inside a block: "## a", a blank line and "## b" become "## a\n\n## b". A
            // blank line before the first comment is dropped.
            if (!pending.empty()) pending += '\n';
            continue;
        }

        std::unique_ptr<qv_databaseoptions> db(new qv_databaseoptions());
        const int fields = db->parseLine(rest.c_str());
        // Too few fields is an error in an active line, while a line behind "#" is then taken for
        // an ordinary comment.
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
        // One blank after "#" is removed because the writer puts "# " in front: "# abc" is held as
        // "abc" and comes out as "# abc" again.
        db->lineText_ = (!active && !rest.empty() && rest[0] == ' ') ? rest.substr(1) : rest;
        section.addReadDatabase(std::move(db), pending);
        pending.clear();
    }
    if (!pending.empty()) section.addClosingBlock(pending);
}

void qv_datfile::save_db_info(void* file) { _writeDatabases(file, kWholeSection); }

// Each comment block goes in front of the database read after it, within
// the part written; a block that closed the part follows its last database.
void qv_datfile::_writeDatabases(void* file, SectionPart part) {
    FILE* out = static_cast<FILE*>(file);
    if (out == nullptr) return;
    const qv_databases& section = databases_;
    std::vector<const std::string*> blocks;
    for (size_t i = 0; i < section.commentBlocks_.size(); ++i) {
        if (part.holds(section.blockParts_[i])) blocks.push_back(&section.commentBlocks_[i]);
    }
    std::vector<const qv_databaseoptions*> databases;
    for (size_t i = 0; i < section.databases_.size(); ++i) {
        if (part.holds(section.databaseParts_[i])) databases.push_back(section.databases_[i].get());
    }
    std::fputs("Databases\n", out);
    // A closing block can make one block more than there are databases: with 2 databases and 3
    // blocks, the third round writes the block alone.
    const size_t count = std::max(databases.size(), blocks.size());
    for (size_t i = 0; i < count; ++i) {
        // An empty block writes nothing but keeps its place, so later blocks still meet their
        // databases.
        if (i < blocks.size() && !blocks[i]->empty()) writeLine(out, *blocks[i]);
        if (i < databases.size()) {
            const qv_databaseoptions& db = *databases[i];
            writeLine(out, db.isActive() ? db.lineText_ : "# " + db.lineText_);
        }
    }
    std::fputs("end\n", out);
}

}  // namespace quelto_varnhal
