/*
 * Formats printf arguments into a string: one vsnprintf pass measures the text, and a second
 * writes it through a copied argument list, since each pass spends its list.
 */
#include "base/format.h"

#include <cstdarg>
#include <cstdio>

namespace base {

std::string Format(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  std::va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, arguments);
  va_end(arguments);
  std::string text;
  if (length > 0) {
    // Room for the terminating null, trimmed afterwards; a failed or empty result leaves the
    // string empty.
    text.resize(static_cast<std::size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(length));
  }
  va_end(again);
  return text;
}

}  // namespace base
