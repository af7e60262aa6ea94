/*
 * Reads job files of KEY = VALUE lines, turns them into command-line words, and splices those
 * words in where --job appears. ReadJobFile checks each line against the option table, rebases
 * relative file names on the job file's folder, and returns the first error as text prefixed with
 * path:line. ExpandJobFiles calls it for each --job and stops at the first error.
 */
#include "cli/job_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "cli/options.h"

namespace cli {
namespace {

std::string Trimmed(const std::string& text) {
  // Spaces, tabs and carriage returns are stripped from both ends, so CRLF files read like LF
  // ones; an all-blank line gives an empty string.
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// Keys whose values are file names, taken from the job file's folder when relative.
bool NamesAFile(const std::string& key, const std::string& value) {
  static const char* const kFileKeys[] = {"file",   "readback", "log",      "serial-list",
                                          "backup", "records",  "sim-seed", "sim-dump"};
  if (std::find(std::begin(kFileKeys), std::end(kFileKeys), key) != std::end(kFileKeys)) {
    return true;
  }
  // A PostgreSQL connection string is no file.
  return key == "station-db" && value.find('=') == std::string::npos &&
         value.find("://") == std::string::npos;
}

}  // namespace

std::string ReadJobFile(const std::string& path, JobFile& job) {
  std::ifstream in(path);
  if (!in) return "cannot read the job file '" + path + "'";
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::string line;
  int number = 0;
  std::vector<std::string> keys;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    const std::string text = Trimmed(line);
    // Blank lines and lines starting with # or ; are skipped, and the [job] header is accepted
    // anywhere and any number of times.
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    if (text == "[job]") continue;
    if (text[0] == '[') return where + "unknown section " + text + " (a job file has [job] only)";
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return where + "expected KEY = VALUE, not '" + text + "'";
    const std::string key = Trimmed(text.substr(0, equals));
    std::string value = Trimmed(text.substr(equals + 1));
    // Only a pair of quotes around the whole value is removed, e.g. "a b" gives a b; a lone
    // leading quote stays.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // Only --port takes several values; any other key twice is a job that says two things.
    if (key != "port" && std::find(keys.begin(), keys.end(), key) != keys.end()) {
      return where + "'" + key + "' is given twice";
    }
    keys.push_back(key);
    if (key == "name") {
      job.name = value;
      continue;
    }
    if (key == "operation") {
      if (!IsOperationWord(value)) return where + "unknown operation '" + value + "'";
      // The operation goes in front of this job's other words, whatever line it stands on.
      job.words.insert(job.words.begin(), value);
      continue;
    }
    // A key counts as a flag when it is a known option taking no value; an unknown key fails this
    // test and is refused at the unknown-key check below.
    const bool isFlag = key == "beep" || OptionTakesValue("--" + key) == false;
    if (isFlag && value != "true" && value != "false") {
      return where + "'" + key + "' takes true or false, not '" + value + "'";
    }
    if (key == "beep") {
      job.beep = value == "true";
      continue;
    }
    // A job key is refused, so job files never nest.
    if (key == "job") return where + "a job file cannot name another";
    if (!OptionTakesValue("--" + key)) return where + "unknown key '" + key + "'";
    if (isFlag) {
      // A flag set to false adds no word, which is the same as leaving the line out.
      if (value == "true") job.words.push_back("--" + key);
      continue;
    }
    // For example, file = img.hex in /jobs/a.job becomes /jobs/img.hex; absolute paths and empty
    // values are kept as written.
    if (NamesAFile(key, value) && !value.empty() && std::filesystem::path(value).is_relative()) {
      value = (folder / value).lexically_normal().string();
    }
    if (std::string error = CheckOptionValue("--" + key, value); !error.empty()) {
      return where + error;
    }
    job.words.push_back("--" + key);
    job.words.push_back(value);
  }
  // getline stopping at end of file is normal, so only a stream error is reported.
  if (in.bad()) return "cannot read the job file '" + path + "'";
  return {};
}

std::string ExpandJobFiles(const std::vector<std::string>& arguments,
                           std::vector<std::string>& expanded, std::vector<JobFile>* jobs) {
  expanded.clear();
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    std::string path;
    // Both --job FILE and --job=FILE are accepted, and the job's words take the place of the --job
    // argument, keeping the options before and after it in order.
    if (word == "--job") {
      if (i + 1 >= arguments.size()) return "--job needs a file";
      path = arguments[++i];
    } else if (word.starts_with("--job=")) {
      path = word.substr(6);
    } else {
      expanded.push_back(word);
      continue;
    }
    JobFile job;
    if (std::string error = ReadJobFile(path, job); !error.empty()) return error;
    expanded.insert(expanded.end(), job.words.begin(), job.words.end());
    // jobs may be null, in which case the parsed job files are not collected.
    if (jobs != nullptr) jobs->push_back(std::move(job));
  }
  return {};
}

}  // namespace cli
