// The command line's words and options, checked before anything runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job/guard_options.h"
#include "job/station_options.h"
#include "files/address_range.h"
#include "files/image_format.h"
#include "sim/options/simulation_options.h"

namespace job {

// Records and Serials show the station's store; they touch no programmer.
enum class Operation { Read, Write, Program, Verify, BlankCheck, Erase, List, Records, Serials };

// The operation's word, as typed and as records name it.
const char* OperationName(Operation operation);

// A station's part keeps its log in a file of its own, named once its verdict is known.
struct PartLogName {
  std::string folder;
  std::string started;  // the part's start, UTC in the basic form: 20261217T103000Z
  std::string port;
};

// What is done to one part: the operation, its files, its programmer, and what guards it and
// marks it.
struct PartJob {
  Operation operation = Operation::Read;
  // Typed into the dialog's boxes as given; what is missing stays as the dialog loaded it.
  std::optional<std::string> file;
  std::optional<std::string> vendorId;
  std::optional<std::string> productId;
  std::optional<std::string> readbackFile;  // program: the verified range as read back
  std::optional<double> timeoutSeconds;  // none: wait like the dialog, until Stop
  std::optional<std::string> logFile;    // none: the dialog's log in the current folder
  std::optional<AddressRange> range;      // read, blank-check, erase
  std::optional<ImageFormat> format;     // none: by each file's name (a simulation option too)
  std::optional<std::uint16_t> offset;   // where a binary image file starts
  std::optional<std::uint8_t> fill;      // erase: the byte written (FF when not given)
  bool changedOnly = false;              // write, program: only requests that differ
  std::optional<std::string> devicePath; // the programmer's path, when several share the IDs
  std::vector<std::string> jobFiles;     // the --job files read
  std::string job;                       // the last of them, made absolute, for the records
  std::string jobSha256;                 // its SHA-256
  std::string jobRefusal;                // why the job may not run (status 6); empty when it may
  std::optional<PartLogName> partLog;    // set by a station for each of its parts
  GuardOptions guards;
  StationOptions station;
};

// How a run finds its parts: the ports, waiting for them, a station's loop over them, and the
// simulated programmers. A station gives each part its job alone.
struct StationPlan {
  std::vector<std::string> ports;        // --port: the programmers at these ports only
  bool wait = false;                     // wait until the programmer is plugged in
  bool loop = false;                     // a station: part after part on every port
  std::optional<unsigned> count;         // --loop: end after this many parts in all
  bool all = false;                      // every programmer present at once
  // --loop, --all: the folder of the parts' logs; none: logs/ beside the (last) job file, else
  // in the current folder.
  std::optional<std::string> logDir;
  std::string jobName;                   // --job's "name", for the station window
  bool beep = false;                     // --job's "beep": the station window beeps on a failure
  sim::SimulationOptions simulation;
};

// The command line as read: the part's job, the station's plan, and how the run is shown.
struct Options : PartJob, StationPlan {
  bool quiet = false;
  bool progress = false;  // progress lines also when standard error is no terminal
  bool json = false;      // events as JSON Lines on standard output, text on error
};

enum class ParseOutcome { Run, Help, Version, Error };

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::Error;
  Options options;
  std::string error;  // for Error: what was wrong, naming the word or option
};

// `arguments` without the program name. `missing`: the operation when none is given; without
// it, none given is an error.
ParseResult ParseCommandLine(const std::vector<std::string>& arguments,
                             std::optional<Operation> missing = std::nullopt);


// "read", "blank-check", ...: the operation's word on the command line.
const char* OperationWordOf(Operation operation);
bool IsOperationWord(const std::string& word);

// For --job's keys: whether the option `name` ("--file") takes a value; nothing when there is
// no such option. And the error its value would give on the command line, empty when none.
std::optional<bool> OptionTakesValue(const std::string& name);
std::string CheckOptionValue(const std::string& name, const std::string& value);

// The usage text for --help and for bad usage.
const char* UsageText();
// DORVANE_VERSION is the project's version in CMake, which the packages carry too.
inline constexpr const char* kVersionText = "dorvane-cli " DORVANE_VERSION;

}  // namespace job
