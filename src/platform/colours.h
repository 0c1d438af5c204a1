// The sixteen colours of a PC text attribute, by name. The number is the one
// the attribute holds (display.h): any of them as a foreground, the first
// eight as a background; a foreground of 16 and above blinks.
#pragma once

namespace kelvoma::platform {

inline constexpr int kBlack = 0;
inline constexpr int kBlue = 1;
inline constexpr int kGreen = 2;
inline constexpr int kCyan = 3;
inline constexpr int kRed = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kBrown = 6;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightCyan = 11;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
inline constexpr int kWhite = 15;
/// Added to a foreground: the same colour, blinking.
inline constexpr int kBlink = 16;

}  // namespace kelvoma::platform
