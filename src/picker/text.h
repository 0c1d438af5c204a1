// Text strings: byte strings of code page 437 characters, 0 to 32,767 bytes,
// as the list file delivers them. Joining two of them is checked against
// that limit.
#pragma once

#include <string>
#include <string_view>

namespace kelvoma {

using Text = std::string;

/// `left` followed by `right`; error 5 when the result would pass 32,767
/// bytes, error 14 when there is no memory for it.
Text joinTexts(std::string_view left, std::string_view right);
/// `value` becomes `line`; error 14 when there is no memory for it.
void storeText(Text& value, std::string_view line);

}  // namespace kelvoma
