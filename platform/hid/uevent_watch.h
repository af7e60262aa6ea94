// The kernel's uevents (a netlink socket of the kobject-uevent family): the same messages udev
// hears, taken directly, so nothing beyond the C library is needed.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/hid/provider.h"

namespace platform::hid {

// Whether one uevent message (ACTION@DEVPATH, then KEY=VALUE fields, each ended by a NUL) tells
// that a device of `subsystem` was added or removed.
bool IsPlugEvent(std::string_view message, std::string_view subsystem);

// A watch that wakes on the add and remove events of `subsystem`; empty with `error` when the
// socket cannot be had.
std::unique_ptr<PlugWatch> WatchUevents(std::string subsystem, std::string& error);

}  // namespace platform::hid
