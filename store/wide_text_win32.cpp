/*
 * Converts between UTF-8 and Windows' wide text with two calls each: the first measures the
 * result, the second fills a buffer of exactly that size.
 */
#include "store/wide_text_win32.h"

#include <windows.h>

namespace station {

std::wstring WideText(const std::string& utf8) {
  const int size = static_cast<int>(utf8.size());
  // With an explicit size, no terminator is counted or written; empty input or a failed conversion
  // gives 0 and an empty result.
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  if (length > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8Text(const wchar_t* wide, int length) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr);
  // A failed conversion returns 0, which leaves the string empty.
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace station
