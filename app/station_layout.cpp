/*
 * Sizes the station window's fonts and tile grid from pixel dimensions. FittingPointSize does the
 * measuring: it scales from one measurement at a large size, then steps down until Qt's rounded
 * metrics fit. FitTile applies it to a tile's status word and small text. ArrangeTiles tries each
 * column count through FitTile, and TextPointSize sizes the ordinary text from the window.
 */
#include "app/station_layout.h"

#include <QFontMetrics>
#include <QFontMetricsF>

#include <algorithm>
#include <limits>

namespace {

// The size fonts are measured at before they are scaled to fit.
constexpr qreal kMeasuredPoints = 100;
// The floor of every fitted size: a box too small for it still gets 4-point text, which may
// overflow.
constexpr qreal kSmallestPoints = 4;
constexpr int kMostColumns = 4;

// The longest detail line kept whole on a tile; longer ones wrap.
const char* const kDetailLine = "first difference at 0x0000:";

bool Fits(const QFont& font, const QStringList& words, int width, int height) {
  const QFontMetrics metrics(font);
  if (metrics.height() > height) return false;
  return std::all_of(words.begin(), words.end(), [&](const QString& word) {
    return metrics.horizontalAdvance(word) <= width;
  });
}

}  // namespace

const QStringList& StatusWords() {
  static const QStringList words = {"READY", "WAITING", "PROGRAMMING", "PASS", "FAIL",
                                    "UNPLUGGED"};
  return words;
}

qreal FittingPointSize(const QFont& font, const QStringList& words, int width, int height) {
  QFont measured = font;
  measured.setPointSizeF(kMeasuredPoints);
  const QFontMetricsF metrics(measured);
  qreal scale = height / metrics.height();
  for (const QString& word : words) {
    const qreal advance = metrics.horizontalAdvance(word);
    if (advance > 0) scale = std::min(scale, width / advance);
  }
  qreal points = std::max(kSmallestPoints, kMeasuredPoints * scale);
  // Hinting rounds widths at each size: step down until the whole pixels fit too.
  for (QFont sized = font; points > kSmallestPoints; points *= 0.97) {
    sized.setPointSizeF(points);
    if (Fits(sized, words, width, height)) break;
  }
  // The last step can drop below the floor, so the result is clamped back.
  return std::max(points, kSmallestPoints);
}

TileLook FitTile(const QFont& base, QSize tile) {
  TileLook look;
  // For example, a 240x180 tile gets 180/24 = 7 pixels.
  look.margin = std::clamp(std::min(tile.width(), tile.height()) / 24, 3, 16);
  const int width = std::max(1, tile.width() - 2 * look.margin);
  const int height = std::max(1, tile.height() - 2 * look.margin);
  look.state = base;
  look.state.setBold(true);
  // The status word gets 36% of the inner height.
  look.state.setPointSizeF(FittingPointSize(look.state, StatusWords(), width, height * 36 / 100));
  const int stateLine = QFontMetrics(look.state).height();
  // The port's name above, and below the progress bar or up to three lines of detail.
  look.small = base;
  look.small.setPointSizeF(FittingPointSize(look.small, {kDetailLine}, width,
                                            std::min(height * 13 / 100, stateLine * 45 / 100)));
  look.progressHeight = QFontMetrics(look.small).height();
  return look;
}

QSize TileSize(TileGrid grid, QSize area, int spacing) {
  // There are gaps only between tiles, hence the count minus one. Each side is at least one pixel.
  return {std::max(1, (area.width() - (grid.columns - 1) * spacing) / grid.columns),
          std::max(1, (area.height() - (grid.rows - 1) * spacing) / grid.rows)};
}

TileGrid ArrangeTiles(const QFont& base, int tiles, QSize area, int spacing) {
  TileGrid best;
  best.rows = std::max(tiles, 1);
  qreal largest = -1;
  for (int columns = 1; columns <= std::min(std::max(tiles, 1), kMostColumns); ++columns) {
    // For 5 tiles the grids tried are 1x5, 2x3, 3x2 and 4x2.
    const TileGrid grid{columns, (tiles + columns - 1) / columns};
    const qreal points = FitTile(base, TileSize(grid, area, spacing)).state.pointSizeF();
    if (points >= largest) {
      largest = points;
      best = grid;
    }
  }
  return best;
}

qreal TextPointSize(const QFont& base, QSize window) {
  const int line = std::max(8, std::min(window.height() / 26, window.width() / 45));
  // For a 1920x1080 window, 1080/26 = 41 and 1920/45 = 42, so the line is 41 pixels.
  return FittingPointSize(base, {}, std::numeric_limits<int>::max(), line);
}
