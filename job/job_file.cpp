#include "job/job_file.h"

#include <algorithm>
#include <filesystem>

#include "base/sha256.h"
#include "job/file_mode.h"
#include "job/options.h"
#include "files/whole_file.h"
#include "station/connection_string.h"

namespace job {
namespace {

// A job is a page of options; anything larger is no job file.
constexpr std::size_t kJobFileLimit = kMebibyte;
// The file's own text echoed in an error, at most this many characters.
constexpr std::size_t kEchoLength = 80;

std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

// The first kEchoLength characters of `text` (UTF-8: no character is split), "..." when cut.
std::string Echo(const std::string& text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (starts && characters++ == kEchoLength) return text.substr(0, i) + "...";
  }
  return text;
}

// Keys whose values are file names, taken from the job file's folder when relative.
bool NamesAFile(const std::string& key, const std::string& value) {
  static const char* const kFileKeys[] = {"file",   "readback", "log",      "serial-list",
                                          "backup", "records",  "sim-seed", "sim-dump",
                                          "log-dir"};
  if (std::find(std::begin(kFileKeys), std::end(kFileKeys), key) != std::end(kFileKeys)) {
    return true;
  }
  // A PostgreSQL connection string is no file; "x=y.sqlite" is.
  return key == "station-db" && !station::IsPostgresConnection(value);
}

// The keys that belong to the serial field before them; a new `serial` starts their set again.
bool IsFieldKey(const std::string& key) {
  static const char* const kFieldKeys[] = {"serial",     "serial-pool", "serial-start",
                                           "serial-step", "serial-end",  "serial-list",
                                           "serial-cmd",  "serial-keep"};
  return std::find(std::begin(kFieldKeys), std::end(kFieldKeys), key) != std::end(kFieldKeys);
}

}  // namespace

std::string ReadJobFile(const std::string& path, JobFile& job) {
  std::string contents;
  std::string error;
  if (!ReadWholeFile(path, kJobFileLimit, contents, error)) {
    return "cannot read the job file '" + path + "': " + error;
  }
  // An editor's UTF-8 byte-order mark is no part of the first key.
  job.sha256 = base::Sha256Hex(contents);
  job.refusal = WritableByOthers("the job file", path);
  if (contents.starts_with("\xEF\xBB\xBF")) contents.erase(0, 3);
  job.path = path;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  int number = 0;
  std::vector<std::string> keys;
  for (std::size_t start = 0; start < contents.size();) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string::npos) end = contents.size();
    const std::string line = contents.substr(start, end - start);
    start = end + 1;
    ++number;
    const std::string where = path + ":" + std::to_string(number) + ": ";
    // A value would end at the NUL byte as the program takes it: another value than written.
    if (line.find('\0') != std::string::npos) return where + "holds a NUL byte";
    const std::string text = Trimmed(line);
    if (text.empty() || text[0] == '#' || text[0] == ';') continue;
    if (text == "[job]") continue;
    if (text[0] == '[') {
      return where + "unknown section " + Echo(text) + " (a job file has [job] only)";
    }
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) return where + "expected KEY = VALUE, not '" + Echo(text) + "'";
    const std::string key = Trimmed(text.substr(0, equals));
    std::string value = Trimmed(text.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    // Only --port takes several values, and each serial field its own source; any other key
    // twice is a job that says two things.
    if (key == "serial") {
      std::erase_if(keys, [](const std::string& given) { return IsFieldKey(given); });
    }
    if (key != "port" && std::find(keys.begin(), keys.end(), key) != keys.end()) {
      return where + "'" + key + "' is given twice";
    }
    keys.push_back(key);
    if (key == "name") {
      job.name = value;
      continue;
    }
    if (key == "operation") {
      if (!IsOperationWord(value)) return where + "unknown operation '" + Echo(value) + "'";
      job.words.insert(job.words.begin(), value);
      continue;
    }
    const bool isFlag = key == "beep" || OptionTakesValue("--" + key) == false;
    if (isFlag && value != "true" && value != "false") {
      return where + "'" + key + "' takes true or false, not '" + Echo(value) + "'";
    }
    if (key == "beep") {
      job.beep = value == "true";
      continue;
    }
    if (key == "job") return where + "a job file cannot name another";
    if (!OptionTakesValue("--" + key)) return where + "unknown key '" + Echo(key) + "'";
    if (isFlag) {
      if (value == "true") job.words.push_back("--" + key);
      continue;
    }
    if (NamesAFile(key, value) && !value.empty() && std::filesystem::path(value).is_relative()) {
      value = (folder / value).lexically_normal().string();
    }
    if (key == "file" && job.refusal.empty()) {
      job.refusal = WritableByOthers("the image file", value);
    }
    if (std::string error = CheckOptionValue("--" + key, value); !error.empty()) {
      return where + error;
    }
    job.words.push_back("--" + key);
    job.words.push_back(value);
  }
  return {};
}

std::string ExpandJobFiles(const std::vector<std::string>& arguments,
                           std::vector<std::string>& expanded, std::vector<JobFile>* jobs) {
  expanded.clear();
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& word = arguments[i];
    std::string path;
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
    if (jobs != nullptr) jobs->push_back(std::move(job));
  }
  return {};
}

}  // namespace job
