/*
 * Builds the one-line summaries the station window shows of its job. ImageSummary loads the image
 * through the engine's loader and reports its CRC-32 over the loaded range. PoolSummaryText opens
 * the job's store, if one can be found, and asks it about the first serial field's pool. Both fall
 * back to short wording instead of failing.
 */
#include "app/station_job_info.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/image_io.h"
#include "station/crc32.h"
#include "store/postgres_store.h"
#include "store/sqlite_store.h"
#include "store/store_place.h"

std::string ImageSummary(const job::Options& options) {
  if (!options.file) return "the saved image file";
  // What the loader tells of a file it cannot use is not shown here: the summary says so.
  engine::RunEvents unshown;
  engine::OperationReport report;
  engine::RunOutput told(unshown, report);
  Outcome failure = Outcome::None;
  const std::optional<engine::LoadedImage> image = engine::LoadImage(
      *options.file, options.format, options.offset.value_or(0), told, failure);
  const std::string name = std::filesystem::path(*options.file).filename().string();
  if (!image) return name + ": cannot be read";
  const std::uint32_t crc = station::Crc32(image->bytes.data(), image->range, image->named.data());
  char text[64];
  // A CRC of 0x1A2B3C4D over 0 to 0x3FF prints as ", CRC-32 0x1A2B3C4D over 0x000-0x3FF".
  std::snprintf(text, sizeof text, ", CRC-32 0x%08X over 0x%03X-0x%03X", crc, image->range.first,
                image->range.last);
  return name + text;
}

std::string PoolSummaryText(const job::Options& options) {
  // The first field's pool: the one the station's tile tells.
  if (options.station.fields.empty() || !options.station.fields.front().pool) return {};
  const job::SerialSource& first = options.station.fields.front();
  const std::string& pool = *first.pool;
  std::string error;
  const std::string path =
      options.station.database ? *options.station.database : station::DefaultStorePath(error);
  std::unique_ptr<station::Store> store;
  if (station::IsPostgresConnection(path)) {
    std::string shown;
    store = station::OpenPostgresStore(path, false, shown, error);
  } else if (!path.empty() && std::filesystem::exists(path)) {
    store = station::OpenSqliteStore(path, false, error);
  }
  // Used when no store is open or FindPool answers anything but Same. It reports the field's start
  // number, or that the pool is absent when there is no start number.
  const auto fresh = [&] {
    if (!first.start) return pool + ": not in the store";
    return pool + ": next " + std::to_string(*first.start) + " (new pool)";
  };
  if (!store) return fresh();
  station::CounterPool found;
  std::optional<station::ListIdentity> list;
  if (store->FindPool(pool, found, list, error) != station::PoolCheck::Same) return fresh();
  const std::optional<std::uint64_t> next = store->NextNumber(pool, error);
  // No next number and no error means the pool is used up. Otherwise the store's error is shown.
  if (!next) return error.empty() ? pool + ": exhausted" : pool + ": " + error;
  return pool + ": next " + std::to_string(*next);
}
