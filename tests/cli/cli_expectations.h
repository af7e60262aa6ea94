// Helpers for what the command line's tests expect: EEPROM contents and their image-file text,
// and the output split into lines.
#pragma once

#include "support/image_text.h"
#include "support/lines.h"
#include "support/patterns.h"

namespace cli_test {

using test_support::Eeprom;
using test_support::Filled;
using test_support::Overlay;
using test_support::Pattern;

using test_support::ImageText;
using test_support::SplitLines;

}  // namespace cli_test
