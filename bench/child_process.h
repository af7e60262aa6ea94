// A child program for the soak: started with its standard output read through a pipe.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// Runs `arguments` in `folder` with `variables` as its whole environment; its standard output
// comes through the returned stream (none when it could not start), its standard error goes to
// `errPath`.
FILE* StartChild(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                 const std::vector<std::string>& variables,
                 const std::filesystem::path& errPath, pid_t& pid);

// The whole of a command's standard output as lines, and its status (-1: it did not exit).
int CaptureChild(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                 const std::vector<std::string>& variables, std::vector<std::string>& lines);

}  // namespace bench
