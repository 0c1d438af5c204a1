// The number rules of the list file's count field: a decimal number with an
// optional E or D exponent, or a based number (&H hexadecimal, &O or &
// octal), with an optional type mark (! # % &). The value is formed in double
// precision and rounded to the nearest single-precision number.
#pragma once

#include <string_view>

namespace kelvoma {

/// The number that `field` (the count field's text, which holds no blanks,
/// commas or line-ending CRs) starts with; 0 when it holds no digits.
/// Raises 6 "Overflow" and 13 "Type mismatch".
float numberFromField(std::string_view field);

}  // namespace kelvoma
