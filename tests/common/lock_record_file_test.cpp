// The record file "<file>.lck" of a mapping kept resident by the helper is
// created or emptied only as a regular file of its own: a symbolic link
// planted at its name is not followed, so nothing is written through it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "qv_mmapfile.h"
#include "scratch_tree.h"

using quelto_varnhal::qv_mmapfile;

class LockRecordFileTest : public qvtest::ScratchTreeTest {};

TEST_F(LockRecordFileTest, ALinkAtTheRecordFileNameIsNotFollowed) {
    tree().write("data/mapped.dat", std::string(8192, 'm'));
    tree().write("data/victim.txt", "keep me");
    ASSERT_EQ(0, ::symlink("victim.txt", tree().path("data/mapped.dat.lck").c_str()));

    qv_mmapfile map;
    int error = -1;
    const int flags = qv_mmapfile::MMAP_USE_LOCK_HELPER | qv_mmapfile::MMAP_LOCK | (2 << 16);
    ASSERT_TRUE(map.memoryMapFile("../data/mapped.dat", true, &error, flags, -1, 0, true));
    EXPECT_EQ(qv_mmapfile::NOT_LOCKED, map.getLockState());
    map.closeMemoryMapFile();

    EXPECT_EQ("keep me", tree().read("data/victim.txt"));
}
