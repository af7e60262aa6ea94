/*
 * Checks one input against an image codec. The input is read through a stream over its bytes. A
 * refusal must carry a reason and, where the codec names lines, a line within the input. An
 * acceptance must leave the range and the image consistent. The accepted image is then written to
 * a memory stream and read back, through readBack when it is set, and must return with the same
 * range and bytes. Each read fills its own ReadResult, whose defaults are the cleared image and
 * the first and last values a reader expects beforehand.
 */
#include "fuzz/image_property.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz/check.h"

namespace fuzz {
namespace {

// With last 0 this makes first > last, the range of an image without data.
constexpr std::uint16_t kNoFirst = 0x7FFF;

// A stream that reads `size` bytes from `data`; fmemopen takes no empty buffer.
FILE* OpenBytes(const std::uint8_t* data, std::size_t size) {
  // An empty input reads as a stream that is at end of file at once.
  if (size == 0) return std::fopen("/dev/null", "rb");
  return fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
}

struct ReadResult {
  bool accepted = false;
  std::uint8_t image[IMAGE_BUFFER_SIZE] = {};
  std::uint16_t first = kNoFirst;
  std::uint16_t last = 0;
  ImageFileError error;
};

// The input's lines: line ends, and a last line without one.
long LinesOf(const std::uint8_t* data, std::size_t size) {
  // For example, "a\nb" gives 1 line end plus 1 unterminated last line, so 2 lines; "a\n" gives 1;
  // an empty input gives 0.
  const long ends = static_cast<long>(std::count(data, data + size, std::uint8_t{'\n'}));
  return ends + (size > 0 && data[size - 1] != '\n' ? 1 : 0);
}

template <typename Reader>
void Read(const Reader& reader, const std::uint8_t* data, std::size_t size, ReadResult& result) {
  FILE* stream = OpenBytes(data, size);
  FUZZ_REQUIRE(stream != nullptr, "no stream over %zu bytes", size);
  result.accepted = reader(stream, result);
  std::fclose(stream);
}

}  // namespace

void CheckImageFormat(const ImageCodec& codec, const std::uint8_t* data, std::size_t size) {
  // Each result is kept on the heap, as it holds a whole image buffer.
  auto read = std::make_unique<ReadResult>();
  Read([&](FILE* stream, ReadResult& r) {
    return codec.read(stream, r.image, r.first, r.last, &r.error);
  }, data, size, *read);

  if (!read->accepted) {
    FUZZ_REQUIRE(!read->error.reason.empty(), "refused at line %d without a reason",
                 read->error.line);
    if (codec.namesLine && !(codec.wholeFileRefusals && read->error.line == 0)) {
      const long lines = LinesOf(data, size);
      FUZZ_REQUIRE(read->error.line >= 1 && read->error.line <= lines,
                   "refused at line %d of %ld: %s", read->error.line, lines,
                   read->error.reason.c_str());
    }
    return;
  }

  // A reader that found no data must leave first and last exactly as they were preset.
  const bool hasData = read->first <= read->last;
  if (hasData) {
    FUZZ_REQUIRE(read->last <= IMAGE_LAST_ADDRESS, "range 0x%X-0x%X", read->first, read->last);
  } else {
    FUZZ_REQUIRE(read->first == kNoFirst && read->last == 0,
                 "no data, yet first 0x%X and last 0x%X changed", read->first, read->last);
  }
  // Only addresses the file names are stored, and they all lie within [first, last].
  for (unsigned address = 0; address < IMAGE_BUFFER_SIZE; ++address) {
    // Without data, every byte must still be the cleared zero.
    if (!hasData || address < read->first || address > read->last) {
      FUZZ_REQUIRE(read->image[address] == 0, "0x%03X changed outside 0x%X-0x%X", address,
                   read->first, read->last);
    }
  }

  char* written = nullptr;
  std::size_t writtenSize = 0;
  FILE* out = open_memstream(&written, &writtenSize);
  FUZZ_REQUIRE(out != nullptr, "no stream to write to");
  // The writer gets the range as read, even first > last for an image without data.
  codec.write(out, read->image, read->first, read->last);
  std::fclose(out);

  auto again = std::make_unique<ReadResult>();
  Read([&](FILE* stream, ReadResult& r) {
    // readBack is also told where the written range started, for formats that store no addresses.
    return codec.readBack ? codec.readBack(stream, read->first, r.image, r.first, r.last, &r.error)
                          : codec.read(stream, r.image, r.first, r.last, &r.error);
  }, reinterpret_cast<const std::uint8_t*>(written), writtenSize, *again);
  FUZZ_REQUIRE(again->accepted, "the written image is refused at line %d: %s",
               again->error.line, again->error.reason.c_str());
  FUZZ_REQUIRE(again->first == read->first && again->last == read->last,
               "range 0x%X-0x%X read back as 0x%X-0x%X", read->first, read->last, again->first,
               again->last);
  FUZZ_REQUIRE(std::memcmp(again->image, read->image, IMAGE_BUFFER_SIZE) == 0,
               "the image read back differs");
  // Freed only now, because the second read streams straight from this buffer.
  std::free(written);
}

}  // namespace fuzz
