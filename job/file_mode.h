// A job decides what goes onto every part of a line: its file, and the image it names, must be
// changeable by their owner only.
#pragma once

#include <string>

namespace job {

// Why `path` may not be trusted as `role` ("the job file"): "the job file 'board.ini' is
// writable by group or others (mode 0664); make it 0644 or stricter". Empty when only its owner
// may write it, or when it cannot be looked at (reading it tells why).
std::string WritableByOthers(const std::string& role, const std::string& path);

}  // namespace job
