// Correcting a picture with a colour table through its table, so no corrected colour is lost.
#include "removal/colour_table.h"

#include <algorithm>
#include <vector>

namespace detint::removal {

void RemoveKeepingFormat(const TBitmap& source, TBitmap& result, const TRemoval& remove) {
  if (source.BitsPerPixel() > 8) {
    remove(source, result);
    return;
  }
  const std::vector<int> used = source.IndicesInScanOrder();
  std::vector<TColor> table = source.ColourTable();
  if (used.empty()) return;
  // An index beyond a short table shows black; it gets an entry of its own.
  const int highest = *std::max_element(used.begin(), used.end());
  if (static_cast<std::size_t>(highest) >= table.size()) table.resize(static_cast<std::size_t>(highest) + 1, 0);

  // One 24-bit pixel per used entry, columns in first-use order.
  TBitmap colours(static_cast<int>(used.size()), 1, 24);
  for (std::size_t k = 0; k < used.size(); ++k) colours.SetPixel(static_cast<int>(k), 0, table[used[k]]);
  TBitmap corrected = colours;
  remove(colours, corrected);
  for (std::size_t k = 0; k < used.size(); ++k) table[used[k]] = corrected.Pixel(static_cast<int>(k), 0);
  result.ReplaceColourTable(table);
}

}  // namespace detint::removal
