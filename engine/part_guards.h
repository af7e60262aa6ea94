// The steps a write, program or erase takes around its pass for the part's kept data and the
// guards: refusals before anything is touched (--expect-crc, --protect), the one read of the
// part before the write (--changed-only, --keep, --backup), the backup file, the kept bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/own_operations.h"
#include "files/address_range.h"

namespace engine {

// Before anything is read or written: why `job` may not write the image, empty when it may:
// a CRC-32 that is not --expect-crc's, new data into a --protect range (a kept byte writes
// none). `named` null: the whole range is written.
std::string RefusalBeforeWriting(const job::PartJob& job, const std::uint8_t* image,
                                 AddressRange range, const std::uint8_t* named);
// ... told as a refusal: kExitRefused, else 0.
int RefuseBeforeWriting(const Run& run, const std::uint8_t* image, AddressRange range,
                        const std::uint8_t* named);

// What the read before the write must cover: none when no read is needed; an empty mask for
// the whole range (--backup); else the flags of the bytes whose requests are read (those the
// image names for --changed-only; for --keep the kept ones among them and the requests a sparse
// image only partly names). What it reads then serves the write as PassPlan::heldAround.
std::optional<std::vector<std::uint8_t>> PartBytesToRead(const job::Options& options,
                                                         AddressRange range,
                                                         const std::uint8_t* named);

// --backup: the part's bytes of `range` as read (`held`, by address) saved in the folder as
// Intel HEX, before anything is written; the file's name is told. 0, or kExitFile with the
// file and the reason told.
int WriteBackup(const Run& run, const std::uint8_t* held, AddressRange range);

// --keep: puts the part's bytes (`held`) in place of the image's in the kept ranges; the lines
// that tell how many bytes each kept range kept.
std::vector<std::string> KeepPartBytes(const job::Options& options, AddressRange range,
                                       const std::uint8_t* named, const std::uint8_t* held,
                                       std::uint8_t* image);

}  // namespace engine
