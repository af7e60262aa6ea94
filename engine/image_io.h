// The image files of the command line's own operations, in any of the three formats: read
// before anything is sent, written through the same safe replacement as the dialog's read.
#pragma once

#include "engine/run_output.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "job/options.h"
#include "dialog/outcome.h"
#include "files/image_format.h"
#include "files/image_replacement.h"

namespace engine {

struct LoadedImage {
  std::array<std::uint8_t, IMAGE_BUFFER_SIZE> bytes{};  // by address; 0 where the file names none
  std::array<std::uint8_t, IMAGE_BUFFER_SIZE> named{};  // 1 where the file names the address
  AddressRange range{};  // from the lowest to the highest address the file names
};

// Reads the image file for write, program or verify, in the format given or, without one, the
// one its name and contents tell. When it cannot be used, tells what the dialog would show
// ("Bad line N in input file!", ...; for a file refused as a whole, why) as the result and the
// reader's reason as a failure, and gives the outcome in `failure`.
std::optional<LoadedImage> LoadImage(const std::string& path, std::optional<ImageFormat> format,
                                     std::uint16_t binaryStart, RunOutput& told, Outcome& failure);

// Opens the file a read replaces when it completes; false (the dialog's message told) when
// it cannot be used, as the dialog refuses it.
bool OpenImageOutput(ImageFileReplacement& output, const std::string& path, ImageFormat format,
                     RunOutput& told);

// Writes the range of `image` and puts it in place of the file; false (the dialog's message
// told) when it cannot.
bool CommitImageOutput(ImageFileReplacement& output, ImageFormat format,
                       const std::uint8_t* image, AddressRange range, RunOutput& told);

}  // namespace engine
