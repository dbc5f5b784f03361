// The key index of a section on its own: which keys count as equal, the
// first line of a key kept, growth without a reserve, slots given back and
// built again, long keys, and lines that lie too far apart for 32-bit places.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <string>
#include <vector>

#include "qv_keyset.h"
#include "qv_sortByKeyCriterion.h"

using quelto_varnhal::qv_keyset;
using quelto_varnhal::qv_sortByKeyCriterion;

namespace {

bool insertLine(qv_keyset& keys, const char* text) { return keys.insert(text, qv_sortByKeyCriterion::keyLength(text)); }

bool insertLine(qv_keyset& keys, const std::string& text) { return insertLine(keys, text.c_str()); }

}  // namespace

TEST(Keyset, KeysAreEqualExactlyWhenTheirFoldedBytesAre) {
    // Every byte value at every place of the first two words of a key: a
    // key is refused exactly when an earlier one compares equal to it.
    std::vector<std::string> texts;
    for (std::size_t place = 0; place < 12; ++place)
        for (int c = 1; c < 256; ++c)
            if (c != '=') texts.push_back(std::string(place, 'k') + static_cast<char>(c) + "z=" + std::to_string(c));
    qv_keyset keys;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        bool earlierEqual = false;
        const std::size_t li = qv_sortByKeyCriterion::keyLength(texts[i].c_str());
        for (std::size_t j = 0; j < i && !earlierEqual; ++j) {
            const std::size_t lj = qv_sortByKeyCriterion::keyLength(texts[j].c_str());
            earlierEqual =
                li == lj && qv_sortByKeyCriterion::compareKeys(texts[i].c_str(), li, texts[j].c_str(), lj) == 0;
        }
        EXPECT_EQ(insertLine(keys, texts[i]), !earlierEqual) << texts[i];
    }
    // Per place: 254 byte values, the 26 small letters fold onto capitals.
    EXPECT_EQ(keys.size(), 12u * (254 - 26));
    for (std::size_t place = 0; place < 12; ++place) {
        const std::string key = std::string(place, 'K') + "qZ";
        const char* found = keys.find(key.c_str());
        ASSERT_NE(found, nullptr) << place;
        EXPECT_EQ(std::string(found), std::string(place, 'k') + "Qz=" + std::to_string('Q'));
    }
}

TEST(Keyset, GrowsWithoutAReserveKeepingTheFirstLineOfEachKey) {
    const int count = 40000;
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i) texts.push_back("q" + std::to_string(i) + "_p1=first");
    for (int i = 0; i < count; i += 7) texts.push_back("Q" + std::to_string(i) + "_P1=again");
    // Keys of 254 to 300 characters: stored lengths and the ones counted again.
    for (std::size_t length : {254u, 255u, 256u, 300u})
        texts.push_back(std::string(length - 1, 'L') + "k=" + std::to_string(length));
    texts.push_back(std::string(299, 'l') + "K=repeat");
    texts.push_back("line without a value");

    qv_keyset keys;
    std::size_t refused = 0;
    for (const std::string& t : texts) refused += insertLine(keys, t) ? 0 : 1;
    EXPECT_EQ(refused, static_cast<std::size_t>((count + 6) / 7 + 1));
    ASSERT_EQ(keys.size(), texts.size() - refused);

    for (int i : {0, 1, 7, 39999})
        EXPECT_STREQ(keys.find(("Q" + std::to_string(i) + "_p1").c_str()), texts[static_cast<std::size_t>(i)].c_str());
    EXPECT_EQ(keys.find("q40000_p1"), nullptr);
    EXPECT_EQ(keys.find("q1_p"), nullptr);
    EXPECT_STREQ(keys.find("line without a value"), "line without a value");
    for (std::size_t length : {254u, 255u, 256u, 300u}) {
        const std::string key = std::string(length - 1, 'l') + "K";
        const char* found = keys.find(key.c_str());
        ASSERT_NE(found, nullptr) << length;
        EXPECT_EQ(std::string(found), std::string(length - 1, 'L') + "k=" + std::to_string(length));
    }
    EXPECT_EQ(keys.find(std::string(257, 'L').c_str()), nullptr);

    // The order read, with the full length of every key.
    for (std::size_t i = 0; i < keys.size(); ++i)
        ASSERT_EQ(keys.keyLengthAt(i), qv_sortByKeyCriterion::keyLength(keys.textAt(i))) << i;
    EXPECT_EQ(std::string(keys.textAt(count)), std::string(253, 'L') + "k=254");
    EXPECT_EQ(keys.keyLengthAt(count + 3), 300u);

    // A copy answers alike; clear() empties.
    const qv_keyset copy(keys);
    EXPECT_EQ(copy.size(), keys.size());
    EXPECT_STREQ(copy.find("q39999_P1"), texts[39999].c_str());
    keys.clear();
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(keys.find("q0_p1"), nullptr);
    EXPECT_TRUE(insertLine(keys, texts[0]));
    EXPECT_STREQ(keys.find("q0_p1"), texts[0].c_str());
}

TEST(Keyset, SlotsGivenBackAreBuiltAgainWithTheSameAnswers) {
    // Every key asked for before and after the slots are given back: the
    // same line, or none, both times; a key set whose slots were given back
    // still refuses a repeat and takes a new key.
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i) texts.push_back("q" + std::to_string(i) + "_p1=" + std::to_string(i));
    for (int i = 0; i < 5000; i += 3) texts.push_back("Q" + std::to_string(i) + "_P1=repeat");
    texts.push_back(std::string(300, 'x') + "=long");
    qv_keyset keys;
    for (const std::string& t : texts) insertLine(keys, t);
    std::vector<std::string> asked;
    for (int i = -2; i < 5002; ++i) asked.push_back("q" + std::to_string(i) + "_P1");
    asked.push_back(std::string(300, 'X'));
    asked.push_back("q1_p");
    std::vector<const char*> before;
    for (const std::string& key : asked) before.push_back(keys.find(key.c_str()));

    keys.releaseSlots();
    const qv_keyset copy(keys);
    for (std::size_t i = 0; i < asked.size(); ++i) {
        ASSERT_EQ(keys.find(asked[i].c_str()), before[i]) << asked[i];
        ASSERT_EQ(copy.find(asked[i].c_str()), before[i]) << asked[i];
    }
    EXPECT_EQ(keys.size(), 5001u);

    keys.releaseSlots();
    EXPECT_FALSE(insertLine(keys, "Q4999_p1=again"));
    EXPECT_TRUE(insertLine(keys, "q5000_p1=new"));
    EXPECT_STREQ(keys.find("q5000_p1"), "q5000_p1=new");
    EXPECT_STREQ(keys.find("q4999_p1"), texts[4999].c_str());

    qv_keyset none;
    none.releaseSlots();
    EXPECT_EQ(none.find("q1_p1"), nullptr);
    EXPECT_TRUE(insertLine(none, "q1_p1=1"));
    EXPECT_STREQ(none.find("Q1_p1"), "q1_p1=1");
}

TEST(Keyset, LinesMoreThanFourGibibytesApartAreFound) {
    // Address room of 4 GiB and two pages, only its first and last pages
    // usable: lines at both ends, and one in front of the first line.
    const std::size_t page = 4096;
    const std::size_t span = (std::size_t(1) << 32) + 2 * page;
    void* room = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED) GTEST_SKIP() << "no address room of 4 GiB";
    char* const first = static_cast<char*>(room);
    char* const last = first + span - page;
    ASSERT_EQ(mprotect(first, page, PROT_READ | PROT_WRITE), 0);
    ASSERT_EQ(mprotect(last, page, PROT_READ | PROT_WRITE), 0);
    std::strcpy(first, "early=0");
    std::strcpy(first + 100, "near=1");
    std::strcpy(last, "far=2");
    std::strcpy(last + 100, "FAR=3");

    qv_keyset keys;
    keys.reserve(4);
    EXPECT_TRUE(insertLine(keys, first + 100));
    EXPECT_TRUE(insertLine(keys, last));
    EXPECT_FALSE(insertLine(keys, last + 100));
    EXPECT_TRUE(insertLine(keys, first));
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys.textAt(0), first + 100);
    EXPECT_EQ(keys.textAt(1), last);
    EXPECT_EQ(keys.textAt(2), first);
    EXPECT_EQ(keys.find("NEAR"), first + 100);
    EXPECT_EQ(keys.find("far"), last);
    EXPECT_EQ(keys.find("Early"), first);
    ASSERT_EQ(keys.lines().size(), 3u);
    EXPECT_EQ(keys.lines()[0].text, first);
    EXPECT_EQ(keys.lines()[1].text, last);
    EXPECT_EQ(keys.lines()[2].text, first + 100);
    ASSERT_EQ(munmap(room, span), 0);
}
