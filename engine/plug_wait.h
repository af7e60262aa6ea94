// Waiting for a programmer to be plugged in or pulled out: woken by the platform's plug events
// (the kernel's uevents, or the simulated bus), never by looking again and again.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace engine {

enum class WaitEnd { Reached, TimedOut, Stopped, Failed };

// Waits until `reached` holds, looking at it first and again after each plug event, until
// `deadline` or until `mustStop` holds (looked at every tenth of a second). Failed, with
// `error`, when the plug events cannot be had.
WaitEnd WaitForPlugs(const std::function<bool()>& reached,
                     std::chrono::steady_clock::time_point deadline,
                     const std::function<bool()>& mustStop, std::string& error);

}  // namespace engine
