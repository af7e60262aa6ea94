// How the station window fits the screen it opens on: the tiles in rows, and fonts that grow
// with the window and the tiles, so the status word is read whole from across the room.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>

// The words a tile's status can show; its font is chosen so the widest fits, and keeps its size
// whatever the state.
const QStringList& StatusWords();

// The largest point size of `font` at which each of `words` is at most `width` pixels wide and
// a line at most `height` pixels high (no words: the height alone).
qreal FittingPointSize(const QFont& font, const QStringList& words, int width, int height);

// A tile's fonts and spacing for the size it has.
struct TileLook {
  QFont state;     // the status word
  QFont small;     // the port's name and the detail lines
  int margin = 0;  // inside the tile's edge
  int progressHeight = 0;
};
TileLook FitTile(const QFont& base, QSize tile);

struct TileGrid {
  int columns = 1;
  int rows = 1;
};

// Up to four tiles a row, as many rows as needed: the arrangement whose tiles show the largest
// status word in `area`; of two as large, the one with more columns.
TileGrid ArrangeTiles(const QFont& base, int tiles, QSize area, int spacing);

// A tile's size in `area` arranged as `grid`.
QSize TileSize(TileGrid grid, QSize area, int spacing);

// The point size of the window's ordinary text: a line about a twenty-sixth of the window's
// height, narrower when the window is narrow.
qreal TextPointSize(const QFont& base, QSize window);
