// The image of a table mapping: libvips asks for its pixels a region at a time, from any of its
// threads, and each region is the same rectangle of the input mapped row by row through
// MapTableRow, so that a picture corrected file to file takes the same loop as every other.
#include "formats/vips/vips_table_image.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "colour/table_rows.h"

namespace detint::formats {

namespace {

// What the image needs for as long as it lives: its input, referenced, and its own copy of the
// tables. Freed with the image.
struct TTables {
  VipsImage* in = nullptr;
  TRowLayout layout;
  int inBits = 8, outBits = 8;
  std::array<std::vector<std::uint8_t>, 3> narrow;  // 8-bit samples to 8-bit samples
  std::array<std::vector<std::uint16_t>, 3> wide;   // every other pair of depths
  std::vector<std::uint16_t> alpha;                 // the alpha table; empty when alpha is kept

  TTables() = default;
  TTables(const TTables&) = delete;
  TTables& operator=(const TTables&) = delete;
  ~TTables() {
    if (in != nullptr) g_object_unref(in);
  }
};

template <class Sample>
TRowMaps<Sample> RowMaps(const std::array<std::vector<Sample>, 3>& tables) {
  return {tables[0].data(), tables[1].data(), tables[2].data()};
}

// The alpha samples of n mapped RGBA pixels through the alpha table, in place.
template <class Sample>
void MapAlpha(const std::vector<std::uint16_t>& alpha, Sample* pixels, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) pixels[4 * k + 3] = static_cast<Sample>(alpha[pixels[4 * k + 3]]);
}

// Input and output of different depths go through 16-bit rows of this many pixels on the stack:
// an 8-bit input widened, a 16-bit result narrowed to its low bits.
constexpr std::size_t kChunkPixels = 512;

void MapAcrossDepths(const TTables& t, const VipsPel* src, VipsPel* dst, std::size_t n) {
  const std::size_t from = static_cast<std::size_t>(t.layout.SourceStride());
  const std::size_t to = static_cast<std::size_t>(t.layout.DestStride());
  std::array<std::uint16_t, kChunkPixels * 4> widened;
  std::array<std::uint16_t, kChunkPixels * 4> mapped;
  for (std::size_t done = 0; done < n;) {
    const std::size_t count = std::min(kChunkPixels, n - done);
    const std::uint16_t* source = reinterpret_cast<const std::uint16_t*>(src) + done * from;
    if (t.inBits == 8) {
      std::copy(src + done * from, src + (done + count) * from, widened.begin());
      source = widened.data();
    }
    MapTableRow(RowMaps(t.wide), t.layout, source, mapped.data(), count);
    if (!t.alpha.empty()) MapAlpha(t.alpha, mapped.data(), count);
    if (t.outBits == 8) {
      std::transform(mapped.begin(), mapped.begin() + count * to, dst + done * to,
                     [](std::uint16_t v) { return static_cast<std::uint8_t>(v); });
    } else {
      std::copy(mapped.begin(), mapped.begin() + count * to, reinterpret_cast<std::uint16_t*>(dst) + done * to);
    }
    done += count;
  }
}

void MapRow(const TTables& t, const VipsPel* src, VipsPel* dst, std::size_t n) {
  if (t.inBits == 8 && t.outBits == 8) {
    MapTableRow(RowMaps(t.narrow), t.layout, src, dst, n);
    if (!t.alpha.empty()) MapAlpha(t.alpha, dst, n);
  } else if (t.inBits == 16 && t.outBits == 16) {
    auto* out = reinterpret_cast<std::uint16_t*>(dst);
    MapTableRow(RowMaps(t.wide), t.layout, reinterpret_cast<const std::uint16_t*>(src), out, n);
    if (!t.alpha.empty()) MapAlpha(t.alpha, out, n);
  } else {
    MapAcrossDepths(t, src, dst, n);
  }
}

// Fills the output region: the same rectangle of the input (seq, its region on this thread),
// mapped row by row.
int Generate(VipsRegion* out, void* seq, void* /*in*/, void* tables, gboolean* /*stop*/) {
  auto* input = static_cast<VipsRegion*>(seq);
  const auto& t = *static_cast<const TTables*>(tables);
  const VipsRect* r = &out->valid;
  if (vips_region_prepare(input, r) != 0) return -1;
  for (int y = 0; y < r->height; ++y) {
    MapRow(t, VIPS_REGION_ADDR(input, r->left, r->top + y), VIPS_REGION_ADDR(out, r->left, r->top + y),
           static_cast<std::size_t>(r->width));
  }
  return 0;
}

template <class Sample>
std::vector<Sample> TableOf(const std::vector<std::uint16_t>& map, std::size_t entries) {
  if (map.size() < entries) throw std::invalid_argument("a table lacks entries for the picture's samples");
  std::vector<Sample> table(entries);
  std::transform(map.begin(), map.begin() + static_cast<std::ptrdiff_t>(entries), table.begin(),
                 [](std::uint16_t v) { return static_cast<Sample>(v); });
  return table;
}

}  // namespace

vips::VImage TableMapped(const vips::VImage& in, const std::array<std::vector<std::uint16_t>, 3>& map,
                         const std::vector<std::uint16_t>* alphaMap, int outBits) {
  auto tables = std::make_unique<TTables>();
  TTables& t = *tables;
  t.layout.grey = in.bands() <= 2;
  t.layout.alpha = in.bands() == 2 || in.bands() == 4;
  t.inBits = in.format() == VIPS_FORMAT_UCHAR ? 8 : 16;
  t.outBits = outBits;
  const std::size_t entries = t.inBits == 8 ? 256 : 65536;
  for (int c = 0; c < 3; ++c) {
    if (t.inBits == 8 && outBits == 8)
      t.narrow[c] = TableOf<std::uint8_t>(map[c], entries);
    else
      t.wide[c] = TableOf<std::uint16_t>(map[c], entries);
  }
  if (alphaMap != nullptr && t.layout.alpha) t.alpha = TableOf<std::uint16_t>(*alphaMap, entries);

  VipsImage* source = in.get_image();
  vips::VImage result(vips_image_new());
  VipsImage* out = result.get_image();
  // Each output region needs the same rectangle of the input and nothing around it. The header,
  // the metadata among it, comes from the input.
  if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, source, nullptr) != 0) throw vips::VError();
  out->Bands = t.layout.alpha ? 4 : 3;
  out->BandFmt = outBits == 8 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT;
  out->Type = outBits == 8 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_RGB16;
  g_object_ref(source);
  t.in = source;
  TTables* held = tables.release();
  g_object_set_data_full(G_OBJECT(out), "detint-table-mapping", held,
                         [](gpointer p) { delete static_cast<TTables*>(p); });
  if (vips_image_generate(out, vips_start_one, Generate, vips_stop_one, source, held) != 0) throw vips::VError();
  return result;
}

}  // namespace detint::formats
