// What the station window tells of its job before and between parts: the image file with its
// CRC-32, and the serial number the pool gives next.
#pragma once

#include <string>

#include "job/options.h"

// "demo-image.txt, CRC-32 0x1A2B3C4D over 0x000-0x3FF"; why not, when the file cannot be read.
std::string ImageSummary(const job::Options& options);

// "demo: next 1004"; "demo: next 1000 (new pool)" before the store holds it; "demo: exhausted";
// empty without --serial-pool. Read from the store without changing it.
std::string PoolSummaryText(const job::Options& options);
