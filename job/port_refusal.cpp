/*
 * Builds a refusal message when the build has no ports: PortRefusal checks the given option names
 * in their order against a fixed list and names the first one that needs the programmers' ports
 * and plug events.
 */
#include "job/port_refusal.h"

#include <algorithm>
#include <iterator>

namespace job {
namespace {

constexpr const char* kNeedPorts[] = {"--port",      "--wait",         "--loop",
                                      "--count",     "--all",          "--sim-parts",
                                      "--sim-plug-ms", "--sim-fault-every"};

}  // namespace

std::string PortRefusal(const std::vector<std::string>& given, bool portsBuilt) {
  // With ports built, nothing is refused and the names are not looked at.
  if (portsBuilt) return {};
  for (const std::string& name : given) {
    if (std::find(std::begin(kNeedPorts), std::end(kNeedPorts), name) != std::end(kNeedPorts)) {
      return name +
             " needs the programmers' ports and plug events, which this Windows build does not "
             "have yet";
    }
  }
  return {};
}

}  // namespace job
