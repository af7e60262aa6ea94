// Windows' wide strings and our UTF-8 ones, both ways.
#pragma once

#include <string>

namespace station {

std::wstring WideText(const std::string& utf8);
std::string Utf8Text(const wchar_t* wide, int length);

}  // namespace station
