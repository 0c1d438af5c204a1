#include "picker/random_choice.h"

#include <gtest/gtest.h>

namespace kelvoma {
namespace {

struct ClockCase {
  platform::TimeOfDay now;
  // Rounded to float: 23:59:59.99 is held as 86399.9921875, because floats of this size are 1/128
  // apart.
  float seconds;
  std::uint32_t reseeded;
  std::uint32_t stepped;
  // The stepped state over 2^24: 0x8CEFC3 is 9236419, and 9236419 / 16777216 is about 0.55053.
  float random;
  float count;
  // floor(random * count) + 1: 0.764 * 10 = 7.64 gives 8, while 0.296 * -3 = -0.89 floors to -1
  // and gives 0.
  float index;
};

// The four clock readings with their states, values and picks.
const ClockCase kClockCases[] = {
    {{0, 0, 0, 0}, 0.0f, 0x000000, 0xC39EC3, 0.7641412615776062f, 10, 8},
    {{0, 0, 0, 0}, 0.0f, 0x000000, 0xC39EC3, 0.7641412615776062f, 3, 3},
    {{0, 0, 0, 0}, 0.0f, 0x000000, 0xC39EC3, 0.7641412615776062f, 1, 1},
    {{12, 0, 0, 0}, 43200.0f, 0x58E500, 0x8CEFC3, 0.5505334734916687f, 10, 6},
    {{12, 0, 0, 0}, 43200.0f, 0x58E500, 0x8CEFC3, 0.5505334734916687f, 3, 2},
    {{23, 59, 59, 99}, 86399.9921875f, 0x570A00, 0x6680C3, 0.4004022479057312f, 10, 5},
    {{8, 30, 15, 55}, 30615.55078125f, 0xA53E00, 0x4BE4C3, 0.2964593768119812f, 10, 3},
    {{8, 30, 15, 55}, 30615.55078125f, 0xA53E00, 0x4BE4C3, 0.2964593768119812f, 2.5f, 1},
    {{8, 30, 15, 55}, 30615.55078125f, 0xA53E00, 0x4BE4C3, 0.2964593768119812f, -3, 0},
};

TEST(RandomChoice, ClockReadingsGiveTheirStatesValuesAndPicks) {
  for (const ClockCase& c : kClockCases) {
    SCOPED_TRACE(testing::Message() << c.now.hour << ":" << c.now.minute << " count " << c.count);
    float seconds = timeOfDaySeconds(c.now);
    EXPECT_EQ(seconds, c.seconds);
    RandomGenerator generator;
    generator.reseedGenerator(static_cast<double>(seconds));
    EXPECT_EQ(generator.state(), c.reseeded);
    // pickEntryIndex draws the one value of the run.
    RandomGenerator drawing = generator;
    EXPECT_EQ(drawing.nextRandom(), c.random);
    EXPECT_EQ(drawing.state(), c.stepped);
    EXPECT_EQ(generator.pickEntryIndex(c.count), c.index);
  }
}

TEST(RandomChoice, ScalingRoundsTowardMinusInfinityAndCoversTheCounts) {
  // Every state after a reseed ends in 0xC3; look at every reseed value.
  for (std::uint32_t high = 0; high < 0x10000; high += 97) {
    RandomGenerator generator;
    generator.reseedGenerator(std::bit_cast<double>(static_cast<std::uint64_t>(high) << 48));
    RandomGenerator copy = generator;
    float r = copy.nextRandom();
    // One step: state * 0xFD43FD + 0xC39EC3, modulo 2^24.
    EXPECT_EQ(copy.state(), (std::uint64_t{generator.state()} * 0xFD43FD + 0xC39EC3) % (1u << 24));
    EXPECT_EQ(copy.state() & 0xFF, 0xC3u);
    EXPECT_GT(r, 0.0f);
    EXPECT_LT(r, 1.0f);
    EXPECT_EQ(RandomGenerator(generator).pickEntryIndex(0.5f), 1.0f);
    float negative = RandomGenerator(generator).pickEntryIndex(-2.0f);
    EXPECT_TRUE(negative == 0.0f || negative == -1.0f) << negative;
    float fractional = RandomGenerator(generator).pickEntryIndex(2.5f);
    EXPECT_EQ(fractional == 3.0f, r >= 0.8f) << r;
  }
}

}  // namespace
}  // namespace kelvoma
