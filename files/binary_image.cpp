/*
 * Copies a binary file's bytes into the image buffer from a start address, and writes a range of
 * the buffer back out; reading checks that the whole file fits before any byte of the buffer
 * changes.
 */
#include "files/binary_image.h"

#include <string>

bool ReadBinaryImage(FILE* stream, std::uint16_t start, std::uint8_t* image, std::uint16_t& first,
                     std::uint16_t& last, ImageFileError* error) {
  auto refuse = [error](std::string reason) {
    if (error != nullptr) *error = ImageFileError{0, std::move(reason)};
    return false;
  };
  if (stream == nullptr || image == nullptr) return refuse("no image file to read");
  if (start > IMAGE_LAST_ADDRESS) return refuse("the start address is outside 0x000-0x7FF");

  // One byte more than fits tells a file that runs past the end from one that just fits.
  const std::size_t room = IMAGE_BUFFER_SIZE - start;
  std::uint8_t bytes[IMAGE_BUFFER_SIZE + 1];
  std::size_t count = 0;
  // Reads until room + 1 bytes are in or fread gives none. With start 0x700, room is 0x100, and a
  // 257th byte marks the file as too long.
  while (count <= room) {
    const std::size_t got = std::fread(bytes + count, 1, room + 1 - count, stream);
    if (got == 0) break;
    count += got;
  }
  if (std::ferror(stream)) return refuse("the file cannot be read");
  if (count > room) {
    char reason[96];
    std::snprintf(reason, sizeof reason, "more than the %zu bytes from 0x%03X to 0x7FF", room,
                  static_cast<unsigned>(start));
    return refuse(reason);
  }
  if (count == 0) return true;
  for (std::size_t i = 0; i < count; ++i) image[start + i] = bytes[i];
  const auto end = static_cast<std::uint16_t>(start + count - 1);
  if (start < first) first = start;
  if (end > last) last = end;
  return true;
}

void WriteBinaryImage(FILE* stream, const std::uint8_t* image, std::uint16_t first,
                      std::uint16_t last) {
  if (stream == nullptr || image == nullptr) return;
  // A last past the buffer is clamped to 0x7FF before the length is taken, so the write never
  // reads beyond it.
  if (last > IMAGE_LAST_ADDRESS) last = IMAGE_LAST_ADDRESS;
  if (last < first) return;
  std::fwrite(image + first, 1, static_cast<std::size_t>(last - first + 1), stream);
}
