/*
 * Destroying a replacement abandons it; ReplaceImageFile writes the text format through one, so
 * the target changes only when Commit succeeds.
 */
#include "files/image_replacement.h"

#include "files/image_file.h"

ImageFileReplacement::~ImageFileReplacement() { Abandon(); }

bool ReplaceImageFile(const std::string& target, const std::uint8_t* image, std::uint16_t first,
                      std::uint16_t last) {
  ImageFileReplacement replacement;
  if (!replacement.Open(target)) return false;
  WriteImageFile(replacement.Stream(), image, first, last);
  return replacement.Commit();
}
