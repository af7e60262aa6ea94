// --job FILE: a product's whole job in one INI file, its keys the long options' names without
// the dashes ("file = image.hex", "loop = true"), so a line starts it with one command.
#pragma once

#include <string>
#include <vector>

namespace job {

struct JobFile {
  std::string path;
  std::vector<std::string> words;  // the command line the file stands for
  std::string name;                // "name": what the station window calls the job
  bool beep = false;               // "beep": a system beep on a failed part (the window's)
  std::string sha256;              // of the file's bytes as read: 64 lower-case hex digits
  // Why the job may not run: it, or the image it names, may be changed by others than its
  // owner. Empty when it may.
  std::string refusal;
};

// Reads `path` into `job`. Relative file names in it are taken from the job file's folder.
// Returns the error, "FILE:LINE: what is wrong", empty when the file can be used.
std::string ReadJobFile(const std::string& path, JobFile& job);

// The command line with each "--job FILE" (or "--job=FILE") replaced by that file's words, in
// its place. `jobs` gets the files read (their names and beeps). Returns the error.
std::string ExpandJobFiles(const std::vector<std::string>& arguments,
                           std::vector<std::string>& expanded, std::vector<JobFile>* jobs);

}  // namespace job
