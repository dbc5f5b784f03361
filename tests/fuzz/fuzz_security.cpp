// Fuzz target: the four security files and a session file. The first byte of
// the input picks the file the rest is written to (security options, users,
// groups, security tasks, or a session); the other files keep the valid
// contents of the seed store. The store, the options, the task list and the
// session are then read as the server reads them.
#include <cstdint>
#include <string>

#include "fuzz_tree.h"
#include "qv_security.h"
#include "qv_security_options.h"
#include "qv_security_tasks.h"
#include "qv_session.h"

using namespace quelto_varnhal;

namespace {

const char kSessionID[] = "fuzz_2066201791084797";

// Where each file of the store lies, relative to the tree's root.
const char* const kFiles[] = {
    "config/security_options.xml",    "config/user.xml", "config/group.xml", "config/security_tasks.xml",
    "sessions/fuzz_2066201791084797",
};
const size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

// The valid store every run starts from, read once from tests/fuzz/store/
// of the source tree (written by the store's own writers).
const std::string& validFile(size_t which) {
    static std::string contents[kFileCount];
    static bool loaded = false;
    if (!loaded) {
        const char* names[kFileCount] = {"security_options.xml", "user.xml", "group.xml", "security_tasks.xml",
                                         "session"};
        const qvfuzz::FuzzTree& tree = qvfuzz::FuzzTree::get();
        for (size_t i = 0; i < kFileCount; ++i) {
            std::string text;
            FILE* f = fopen((std::string(QV_SOURCE_DIR) + "/tests/fuzz/store/" + names[i]).c_str(), "rb");
            if (f == nullptr) qvfuzz::FuzzTree::fail("missing store file", names[i]);
            char buf[4096];
            size_t got;
            while ((got = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, got);
            fclose(f);
            contents[i] = text;
        }
        FILE* schema = fopen((std::string(QV_SOURCE_DIR) + "/security/schema/vornix_security_1_0.xsd").c_str(), "rb");
        if (schema == nullptr) qvfuzz::FuzzTree::fail("missing", "security schema");
        std::string text;
        char buf[4096];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, schema)) > 0) text.append(buf, got);
        fclose(schema);
        tree.write("config/vornix_security_1_0.xsd", text);
        loaded = true;
    }
    return contents[which];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const qvfuzz::FuzzTree& tree = qvfuzz::FuzzTree::get();
    const size_t target = data[0] % kFileCount;
    for (size_t i = 0; i < kFileCount; ++i) {
        tree.write(kFiles[i],
                   i == target ? std::string(reinterpret_cast<const char*>(data + 1), size - 1) : validFile(i));
    }
    tree.write("logs/errorlog.txt", "");

    qvfuzz::QuietStdout quiet;
    qv_security_options options;
    options.loadFromFile();
    qv_security_tasks tasks("../config/security_tasks.xml");
    qv_security registry;
    registry.loadFromFile();
    registry.getAllUserIDs();
    qv_session session(registry, kSessionID);
    session.getID();
    return 0;
}
