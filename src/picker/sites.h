// The call sites of the main sequence, in the order of its statements. Each
// one is printed as the point group of an error's location ("at address
// 1000:0020"), so the values stay as they are from build to build.
#pragma once

#include <cstdint>

namespace kelvoma::site {

inline constexpr std::uint16_t clearScreen = 0x0010;
inline constexpr std::uint16_t startCounting = 0x0018;
inline constexpr std::uint16_t openList = 0x0020;
inline constexpr std::uint16_t readCount = 0x0028;
inline constexpr std::uint16_t testCount = 0x0030;
inline constexpr std::uint16_t reseed = 0x0038;
inline constexpr std::uint16_t pickIndex = 0x0040;
inline constexpr std::uint16_t countingEndTest = 0x0048;
inline constexpr std::uint16_t countLine = 0x0050;
inline constexpr std::uint16_t readEntry = 0x0058;
inline constexpr std::uint16_t testPick = 0x0060;
inline constexpr std::uint16_t countingNextPass = 0x0064;
inline constexpr std::uint16_t readDestination = 0x0068;
inline constexpr std::uint16_t destinationEndTest = 0x0070;
inline constexpr std::uint16_t destinationNextPass = 0x0074;
inline constexpr std::uint16_t setCopyVerb = 0x0078;
inline constexpr std::uint16_t joinEntry = 0x0080;
inline constexpr std::uint16_t joinDestination = 0x0084;
inline constexpr std::uint16_t firstColour = 0x0090;
inline constexpr std::uint16_t firstLabel = 0x0098;
inline constexpr std::uint16_t destinationValue = 0x009C;
inline constexpr std::uint16_t firstLineEnd = 0x00A0;
inline constexpr std::uint16_t secondColour = 0x00A8;
inline constexpr std::uint16_t secondLabel = 0x00B0;
inline constexpr std::uint16_t entryValue = 0x00B4;
inline constexpr std::uint16_t ruleColour = 0x00B8;
inline constexpr std::uint16_t firstRule = 0x00C0;
inline constexpr std::uint16_t advertColour = 0x00C8;
inline constexpr std::uint16_t advert = 0x00D0;
inline constexpr std::uint16_t secondRuleColour = 0x00D8;
inline constexpr std::uint16_t secondRule = 0x00E0;
inline constexpr std::uint16_t runCommand = 0x00F0;
inline constexpr std::uint16_t closeList = 0x00F8;
inline constexpr std::uint16_t end = 0x0100;

}  // namespace kelvoma::site
