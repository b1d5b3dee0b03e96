// Building per-channel level tables from the per-pixel steps, and applying them to a raster.
#include "colour/level_table.h"

namespace detint {

void Raise(TFault fault) {
  switch (fault) {
    case TFault::InvalidOp:
      throw EInvalidOp();
    case TFault::ZeroDivide:
      throw EZeroDivide();
    case TFault::Overflow:
      throw EOverflow();
    case TFault::None:
      break;
  }
  throw std::logic_error("Raise called without a fault");
}

TFault TLevelTable::FaultOf(TColor c) const {
  const int levels[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
  for (int k = 0; k < 3; ++k) {
    if (decode[k][levels[k]] != TFault::None) return decode[k][levels[k]];
  }
  for (int k = 0; k < 3; ++k) {
    if (correct[k][levels[k]] != TFault::None) return correct[k][levels[k]];
  }
  return TFault::None;
}

TLevelTable BuildLevelTable(const TDecodeStep& decode, const TCorrectStep& correct) {
  TLevelTable t;
  for (int k = 0; k < 3; ++k) {
    const TChannel channel = static_cast<TChannel>(k);
    for (int level = 0; level < 256; ++level) {
      double lum = 0;
      t.decode[k][level] = CaptureFault([&] { lum = decode(level, channel); });
      if (t.decode[k][level] != TFault::None) {
        t.faultless = false;
        continue;
      }
      int corrected = 0;
      t.correct[k][level] = CaptureFault([&] { corrected = correct(lum, channel); });
      if (t.correct[k][level] != TFault::None) {
        t.faultless = false;
        continue;
      }
      t.map.channel[k][level] = static_cast<std::uint8_t>(corrected);
    }
  }
  return t;
}

void ApplyLevelTable(const TLevelTable& table, const TRaster& src, TRaster& dest) {
  if (!table.faultless) {
    // Rare: some level fails. Find the first pixel in scan order that uses one, write the pixels
    // before it, and raise its error.
    const int w = src.Width();
    const int h = src.Height();
    for (int i = 0; i < w; ++i) {
      for (int j = 0; j < h; ++j) {
        const TFault fault = table.FaultOf(src.Pixel(i, j));
        if (fault != TFault::None) {
          src.MapLevels(table.map, dest, i, j);
          Raise(fault);
        }
      }
    }
  }
  src.MapLevels(table.map, dest, src.Width(), 0);
}

void RemoveLiteral(const TRaster& src, TRaster& dest, const TDecodeStep& decode, const TCorrectStep& correct) {
  const int w = src.Width();
  const int h = src.Height();
  for (int i = 0; i < w; ++i) {
    for (int j = 0; j < h; ++j) {
      const TColor c = src.Pixel(i, j);
      const double lumR = decode(RedOf(c), chRed);
      const double lumG = decode(GreenOf(c), chGreen);
      const double lumB = decode(BlueOf(c), chBlue);
      const int SOR = correct(lumR, chRed);
      const int SOG = correct(lumG, chGreen);
      const int SOB = correct(lumB, chBlue);
      dest.SetPixel(i, j, MakeColor(SOR, SOG, SOB));
    }
  }
}

}  // namespace detint
