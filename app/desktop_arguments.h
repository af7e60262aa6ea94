// The desktop program's own words, after the simulation options are taken: --help and
// --version print and end it; Qt's documented options go on to Qt; anything else is an error.
#pragma once

#include <string>
#include <vector>

enum class DesktopRequest { Run, Help, Version, Error };

// `rest`: the words that are not simulation options. `error` names a word that is not ours
// and not Qt's.
DesktopRequest CheckDesktopArguments(const std::vector<std::string>& rest, std::string& error);

const char* DesktopUsageText();
// DORVANE_VERSION is the project's version in CMake, which the packages carry too.
inline constexpr const char* kDesktopVersionText = "dorvane " DORVANE_VERSION;
