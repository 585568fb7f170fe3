// The packed channel identifier of the readout map and its text form.
#include <gtest/gtest.h>

#ifdef CXW_TOOLS_DIR

#include <cstdint>
#include <string>
#include <vector>

#include "KZChannelID.h"

using Korvo::KZChannelID;

namespace {

struct Packing {
    std::uint32_t kind, station, layer, region, hybrid, channel;
    std::uint32_t expected;
};

TEST(ChannelIdTest, PacksFieldsFromTheTopBitDown) {
    const Packing cases[] = {
        {0, 0, 0, 0, 0, 0, 0},
        {0, 1, 1, 1, 1, 0, 2393088},  // first hybrid of PXaX
        {0, 2, 2, 3, 24, 0, 4841472}, // largest identifier of the map
        {0, 0, 0, 0, 0, 5, 5},
        // Each field at its largest value lands on its own mask.
        {511, 0, 0, 0, 0, 0, 0xFF800000u},
        {0, 3, 0, 0, 0, 0, 0x00600000u},
        {0, 0, 7, 0, 0, 0, 0x001C0000u},
        {0, 0, 0, 7, 0, 0, 0x00038000u},
        {0, 0, 0, 0, 31, 0, 0x00007C00u},
        {0, 0, 0, 0, 0, 1023, 0x000003FFu},
        {511, 3, 7, 7, 31, 1023, 0xFFFFFFFFu},
        // Too wide for its field: carries into the field above.
        {0, 0, 0, 0, 32, 0, 32768},  // same as region 1
        {0, 0, 0, 0, 0, 1024, 1024}, // same as hybrid 1
        {0, 4, 0, 0, 0, 0, 1u << 23},
        {0, 0, 0, 0, 31, 1024, 0x00008000u},
        // Whatever kind holds above bit 31 is lost.
        {512, 0, 0, 0, 0, 0, 0},
        {513, 0, 0, 0, 0, 0, 1u << 23},
        {511, 4, 0, 0, 0, 0, 0},
    };
    for (const Packing &c : cases) {
        const KZChannelID id(c.kind, c.station, c.layer, c.region, c.hybrid, c.channel);
        EXPECT_EQ(c.expected, id.channelID())
            << "(" << c.kind << ", " << c.station << ", " << c.layer << ", " << c.region << ", "
            << c.hybrid << ", " << c.channel << ")";
    }
    EXPECT_EQ(KZChannelID(0, 0, 0, 0, 32, 0).channelID(),
              KZChannelID(0, 0, 0, 1, 0, 0).channelID());
}

std::vector<KZChannelID> idsOf(const std::vector<std::uint32_t> &channels) {
    // channel alone can carry any value into the word.
    std::vector<KZChannelID> ids;
    for (std::uint32_t c : channels)
        ids.push_back(KZChannelID(0, 0, 0, 0, 0, c));
    return ids;
}

TEST(ChannelIdTest, TextOfAListGroupsSixEntriesPerLine) {
    struct Case {
        const char *start;
        std::vector<std::uint32_t> values;
        const char *expected;
    };
    const Case cases[] = {
        {"", {}, ""},
        {"kept", {}, "kept"},
        {"", {5}, " 5"},
        {"", {0}, " 0000000"},
        {"", {2393088, 0, 4841472}, " 2393088 0000000 4841472"},
        {"", {1, 2, 3, 4, 5, 6}, " 1 2 3 4 5 6 \n"},
        {"",
         {2393088, 2394112, 0, 2395136, 2396160, 0, 5},
         " 2393088 2394112 0000000 2395136 2396160 0000000 \n 5"},
        {"", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, " 1 2 3 4 5 6 \n 7 8 9 10 11 12 \n"},
        {"x\n", {4294967295u, 10}, "x\n 4294967295 10"},
    };
    for (const Case &c : cases) {
        std::string text = c.start;
        const std::vector<KZChannelID> ids = idsOf(c.values);
        Korvo::vectorToString(text, ids);
        EXPECT_EQ(c.expected, text);
    }
}

TEST(ChannelIdTest, OverflowedKindIsWrittenAsTheZeroForm) {
    std::string text;
    Korvo::vectorToString(text, {KZChannelID(512, 0, 0, 0, 0, 0)});
    EXPECT_EQ(" 0000000", text);
}

} // namespace

#else
TEST(ChannelIdTest, NeedsTheTools) {
    GTEST_SKIP() << "tools are not built";
}
#endif
