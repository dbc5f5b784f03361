// Positions in the chunks of a results file and the order of keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "multiBufMemPtr.h"
#include "qv_keyset.h"
#include "qv_sortByKeyCriterion.h"

using quelto_varnhal::multiBuf;
using quelto_varnhal::multiBufMemPtr;
using quelto_varnhal::qv_sortByKeyCriterion;

namespace {

// Each text gets a heap buffer one character longer than its length, so the terminating NUL is
// copied too, while length and last leave it out. Texts must not be empty: last would then point
// in front of the buffer. The returned vector owns the buffers that the positions in the tests
// point into, so it must outlive them.
std::vector<multiBuf> chunksOf(const std::vector<std::string>& texts) {
    std::vector<multiBuf> chunks;
    for (const std::string& t : texts) {
        multiBuf b;
        b.characters.reset(new char[t.size() + 1]);
        std::memcpy(b.characters.get(), t.c_str(), t.size() + 1);
        b.length = t.size();
        b.last = b.characters.get() + t.size() - 1;
        chunks.push_back(std::move(b));
    }
    return chunks;
}

}  // namespace

TEST(ResfilePositions, StepsCrossChunksAndStopAtTheEnds) {
    const auto chunks = chunksOf({"ab\n", "cd\n", "e"});
    multiBufMemPtr p(0, chunks[0].begin() + 2);
    p.increment(chunks);
    EXPECT_EQ(p, multiBufMemPtr(1, chunks[1].begin()));
    p.decrement(chunks);
    EXPECT_EQ(p, multiBufMemPtr(0, chunks[0].begin() + 2));

    // The last chunk holds only "e", so one step lands on the copied NUL behind it and a second
    // step stays there.
    multiBufMemPtr last(2, chunks[2].begin());
    last.increment(chunks);
    EXPECT_EQ(last.ch(), '\0');  // the end of the data
    last.increment(chunks);
    EXPECT_EQ(last, multiBufMemPtr(2, chunks[2].end()));

    multiBufMemPtr first(0, chunks[0].begin());
    first.decrement(chunks);
    EXPECT_TRUE(first.isNull());
    first.increment(chunks);
    first.decrement(chunks);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(first.ch(), '\0');

    // Back to the first character of the line, across a chunk.
    multiBufMemPtr inLine(1, chunks[1].begin() + 1);
    inLine.decrementUntil(chunks, "\r\n");
    EXPECT_EQ(inLine, multiBufMemPtr(1, chunks[1].begin()));
    // No line end stands before "b" in the first chunk, so the walk back runs off the start and
    // gives the null position instead of the line's first character.
    multiBufMemPtr top(0, chunks[0].begin() + 1);
    top.decrementUntil(chunks, "\r\n");
    EXPECT_TRUE(top.isNull());

    // A null position sorts before real ones. The chunk number decides first, since addresses in
    // separate buffers have no useful order.
    EXPECT_TRUE(multiBufMemPtr() < p);
    EXPECT_TRUE(multiBufMemPtr(0, chunks[0].begin() + 2) < multiBufMemPtr(1, chunks[1].begin()));
    EXPECT_FALSE(multiBufMemPtr(1, chunks[1].begin()) < multiBufMemPtr(1, chunks[1].begin()));
}

TEST(ResfilePositions, KeyOrderFoldsOnlyLettersAndReadsSignedBytes) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // "_" (95) after "a" shows folding to upper case (65). Folding by one bit would make "[" and
    // "{" equal. Byte C3 reads as -61, below "A" and even below the end of a shorter key, so
    // "AB\xC3" comes before "AB".
    const Case cases[] = {
        {"tol=1", "TOL=2", 0}, {"q1_p1=x", "Q1_P1", 0}, {"A=1", "A2=1", -1},
        {"a2", "B", -1},       {"_x=1", "a=1", 1},      {"[=1", "{=1", -1},
        {"\xC3=1", "A=1", -1}, {"AB\xC3", "AB", -1},    {"line\nnext=1", "line", 1},
        {"", "=", 0},
    };
    for (const Case& c : cases) {
        const int r = qv_sortByKeyCriterion::compareKeys(c.a, qv_sortByKeyCriterion::keyLength(c.a), c.b,
                                                         qv_sortByKeyCriterion::keyLength(c.b));
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
        // The functor takes whole lines and must agree with compareKeys as a strict less-than, so
        // equal keys give false both ways.
        EXPECT_EQ(qv_sortByKeyCriterion()(c.a, c.b), c.sign < 0);
    }
}
