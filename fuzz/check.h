// A property of a fuzz target that does not hold: the input is a finding. The process aborts,
// so libFuzzer keeps the input as a reproducer.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_REQUIRE(condition, ...)                                              \
  do {                                                                            \
    if (!(condition)) {                                                           \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__,    \
                   #condition);                                                   \
      std::fprintf(stderr, "  " __VA_ARGS__);                                     \
      std::fputc('\n', stderr);                                                   \
      std::abort();                                                               \
    }                                                                             \
  } while (false)
