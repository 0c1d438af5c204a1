// The list file's count field: where its text starts and ends in the file,
// and the number rules of that text: a decimal number with an optional E or
// D exponent, or a based number (&H hexadecimal, &O or & octal), with an
// optional type mark (! # % &). The value is formed in double precision and
// rounded to the nearest single-precision number.
#pragma once

#include <string_view>

namespace kelvoma {

class ListChannel;

/// Reads the count field from `channel`: blanks before it are passed over,
/// and its text runs to a comma, a blank or a CR, which is consumed with the
/// blanks and the line end after it. Error 62 when the data ends before the
/// field; 5 when its text passes 32,766 bytes.
float readCountField(ListChannel& channel);

/// The number that `field` (the count field's text, which holds no blanks,
/// commas or line-ending CRs) starts with; 0 when it holds no digits.
/// Raises 6 "Overflow" and 13 "Type mismatch".
float numberFromField(std::string_view field);

}  // namespace kelvoma
