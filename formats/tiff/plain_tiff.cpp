// Uncompressed RGB TIFF files, corrected by mapping their samples where they lie.
#include "formats/tiff/plain_tiff.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <utility>

#include "colour/table_rows.h"
#include "files/safe_file.h"
#include "formats/tiff/tiff_directory.h"

namespace detint::formats {

namespace {

enum : int {
  kImageWidth = 256,
  kImageLength = 257,
  kBitsPerSample = 258,
  kCompression = 259,
  kPhotometric = 262,
  kFillOrder = 266,
  kStripOffsets = 273,
  kSamplesPerPixel = 277,
  kRowsPerStrip = 278,
  kStripByteCounts = 279,
  kMinSampleValue = 280,
  kMaxSampleValue = 281,
  kPlanarConfiguration = 284,
  kPredictor = 317,
  kTileWidth = 322,
  kTileLength = 323,
  kTileOffsets = 324,
  kTileByteCounts = 325,
  kSubIfds = 330,
  kExtraSamples = 338,
  kIccProfile = 34675,
  kSampleFormat = 339,
  kExifIfd = 34665,
  kGpsIfd = 34853,
  kInteroperabilityIfd = 40965,
};

constexpr std::uint64_t kPhotometricRgb = 2;
constexpr std::uint64_t kExtraUnspecified = 0;
constexpr std::uint64_t kExtraUnassociatedAlpha = 2;  // associated alpha is premultiplied: decoded
// The largest side libvips takes, so that a picture goes through here only if it would there.
constexpr std::uint64_t kMaxSide = 10000000;

struct TRange {
  std::uint64_t begin, end;
};

// The bytes of a directory and of the values its entries point to, with those of the EXIF, GPS and
// interoperability directories it leads to; false when one cannot be read or has values of a type
// whose size is unknown (they could lie anywhere).
bool AddStructure(const TReadAt& read, const TTiffDirectory& d, int depth, std::vector<TRange>& out) {
  out.push_back({d.Offset(), d.Offset() + d.Size()});
  for (const TTiffEntry& e : d.Entries()) {
    if (e.valueBytes == 0 && e.count != 0) return false;
    if (!e.inEntry) {
      if (e.valueOffset > UINT64_MAX - e.valueBytes) return false;
      out.push_back({e.valueOffset, e.valueOffset + e.valueBytes});
    }
    if (e.tag == kExifIfd || e.tag == kGpsIfd || e.tag == kInteroperabilityIfd) {
      if (depth >= 2) return false;
      const auto at = d.Numbers(read, e, 1);
      if (!at || at->empty()) return false;
      const auto sub = d.At(read, at->front());
      if (!sub || !AddStructure(read, *sub, depth + 1, out)) return false;
    }
  }
  return true;
}

// The single value of a tag, or fallback when the directory has none; nullopt for a tag with other
// than one unsigned value.
std::optional<std::uint64_t> One(const TReadAt& read, const TTiffDirectory& d, int tag, std::uint64_t fallback) {
  const TTiffEntry* e = d.Find(tag);
  if (e == nullptr) return fallback;
  const auto values = d.Numbers(read, *e, 1);
  if (!values || values->size() != 1) return std::nullopt;
  return values->front();
}

// Every value of a tag is `value` (a tag of count 1 or count values); true also when the tag is
// absent and `value` is its default.
bool AllAre(const TReadAt& read, const TTiffDirectory& d, int tag, std::uint64_t count, std::uint64_t value,
            bool absentIsValue) {
  const TTiffEntry* e = d.Find(tag);
  if (e == nullptr) return absentIsValue;
  const auto values = d.Numbers(read, *e, count);
  if (!values || values->empty() || (values->size() != 1 && values->size() != count)) return false;
  return std::all_of(values->begin(), values->end(), [value](std::uint64_t v) { return v == value; });
}

// Calls f with the function that turns a 16-bit sample between the file's byte order and the
// processor's: none when they agree, a byte swap otherwise.
template <class F>
void WithSampleOrder(bool fileLittleEndian, F&& f) {
  if (fileLittleEndian == (std::endian::native == std::endian::little))
    f([](std::uint16_t v) { return v; });
  else
    f([](std::uint16_t v) { return static_cast<std::uint16_t>(__builtin_bswap16(v)); });
}

}  // namespace

std::optional<TPlainTiff> TPlainTiff::Open(const std::string& path) {
  std::optional<TOpenFile> file = TOpenFile::Open(path);
  if (!file) return std::nullopt;
  return Open(std::move(*file), path);
}

std::optional<TPlainTiff> TPlainTiff::Open(TOpenFile file, const std::string& path) {
  TPlainTiff tiff(path, std::move(file));
  const std::uint64_t fileSize = tiff.file_.Size();
  const TReadAt read = ReadAtFile(tiff.file_.Fd());
  const std::optional<TTiffDirectory> d = TTiffDirectory::First(read);
  if (!d || d->Next() != 0) return std::nullopt;
  tiff.littleEndian_ = d->LittleEndian();
  // A tag of a type libtiff refuses makes the file fail there: it is left to libvips, so that a file
  // gives what the same bytes on standard input give.
  if (!d->KnownTagsWellTyped()) return std::nullopt;

  for (int tag : {kTileWidth, kTileLength, kTileOffsets, kTileByteCounts, kSubIfds}) {
    if (d->Find(tag) != nullptr) return std::nullopt;
  }
  const auto width = One(read, *d, kImageWidth, 0);
  const auto height = One(read, *d, kImageLength, 0);
  const auto bands = One(read, *d, kSamplesPerPixel, 1);
  const auto photometric = One(read, *d, kPhotometric, 0);
  const auto rowsPerStrip = One(read, *d, kRowsPerStrip, UINT32_MAX);
  if (!width || !height || !bands || !photometric || !rowsPerStrip) return std::nullopt;
  if (*width == 0 || *height == 0 || *width > kMaxSide || *height > kMaxSide || *rowsPerStrip == 0) return std::nullopt;
  if (*photometric != kPhotometricRgb || (*bands != 3 && *bands != 4)) return std::nullopt;
  int bits = 0;
  if (AllAre(read, *d, kBitsPerSample, *bands, 8, false))
    bits = 8;
  else if (AllAre(read, *d, kBitsPerSample, *bands, 16, false))
    bits = 16;
  else
    return std::nullopt;
  // Stored as they are: uncompressed, unsigned, interleaved, no predictor, bytes in their order.
  if (!AllAre(read, *d, kCompression, 1, 1, true) || !AllAre(read, *d, kSampleFormat, *bands, 1, true) ||
      !AllAre(read, *d, kPlanarConfiguration, 1, 1, true) || !AllAre(read, *d, kPredictor, 1, 1, true) ||
      !AllAre(read, *d, kFillOrder, 1, 1, true)) {
    return std::nullopt;
  }
  // One value for all samples, or one per sample all alike: libtiff refuses others.
  for (int tag : {kMinSampleValue, kMaxSampleValue}) {
    if (d->Find(tag) == nullptr) continue;
    const auto values = d->Numbers(read, *d->Find(tag), *bands);
    if (!values || (values->size() != 1 && values->size() != *bands) ||
        std::adjacent_find(values->begin(), values->end(), std::not_equal_to<>()) != values->end()) {
      return std::nullopt;
    }
  }
  const TTiffEntry* extra = d->Find(kExtraSamples);
  if (*bands == 3 && extra != nullptr) return std::nullopt;
  if (*bands == 4 && !AllAre(read, *d, kExtraSamples, 1, kExtraUnassociatedAlpha, false) &&
      !AllAre(read, *d, kExtraSamples, 1, kExtraUnspecified, false)) {
    return std::nullopt;
  }

  tiff.header_.width = static_cast<int>(*width);
  tiff.header_.height = static_cast<int>(*height);
  tiff.header_.bands = static_cast<int>(*bands);
  tiff.header_.bits = bits;
  tiff.header_.grey = false;
  tiff.header_.alpha = *bands == 4;
  // The ICC profile, for the light the picture is corrected in; it is copied with the other bytes.
  if (const TTiffEntry* icc = d->Find(kIccProfile); icc != nullptr && icc->valueBytes <= fileSize) {
    tiff.header_.icc.resize(icc->valueBytes);
    if (!read(icc->valueOffset, tiff.header_.icc.data(), tiff.header_.icc.size())) return std::nullopt;
  }

  // The strips: as many as the rows need, each holding at least its rows, all within the file.
  const std::uint64_t strips = (*height + std::min(*rowsPerStrip, *height) - 1) / std::min(*rowsPerStrip, *height);
  const TTiffEntry* offsetsEntry = d->Find(kStripOffsets);
  const TTiffEntry* countsEntry = d->Find(kStripByteCounts);
  if (offsetsEntry == nullptr || countsEntry == nullptr || offsetsEntry->count != strips ||
      countsEntry->count != strips || offsetsEntry->valueBytes > fileSize || countsEntry->valueBytes > fileSize) {
    return std::nullopt;
  }
  const auto offsets = d->Numbers(read, *offsetsEntry, strips);
  const auto counts = d->Numbers(read, *countsEntry, strips);
  if (!offsets || !counts) return std::nullopt;
  const std::uint64_t rowBytes = *width * *bands * static_cast<std::uint64_t>(bits / 8);
  std::vector<TRun> runs;
  runs.reserve(strips);
  for (std::uint64_t k = 0; k < strips; ++k) {
    const std::uint64_t rows = std::min(*rowsPerStrip, *height - k * std::min(*rowsPerStrip, *height));
    const std::uint64_t bytes = rows * rowBytes;
    const std::uint64_t at = (*offsets)[k];
    if ((*counts)[k] < bytes || at > fileSize || bytes > fileSize - at) return std::nullopt;
    runs.push_back({at, bytes});
  }
  std::sort(runs.begin(), runs.end(), [](const TRun& a, const TRun& b) { return a.offset < b.offset; });
  // Strips that follow one another are one run; strips that overlap are refused.
  for (const TRun& r : runs) {
    if (!tiff.runs_.empty() && r.offset < tiff.runs_.back().offset + tiff.runs_.back().length) return std::nullopt;
    if (!tiff.runs_.empty() && r.offset == tiff.runs_.back().offset + tiff.runs_.back().length)
      tiff.runs_.back().length += r.length;
    else
      tiff.runs_.push_back(r);
  }

  // No sample may lie in the header, a directory or a tag's values: mapping it would change them.
  std::vector<TRange> structure{{0, d->HeaderSize()}};
  if (!AddStructure(read, *d, 0, structure)) return std::nullopt;
  for (const TRange& s : structure) {
    auto after = std::upper_bound(tiff.runs_.begin(), tiff.runs_.end(), s.begin,
                                  [](std::uint64_t at, const TRun& r) { return at < r.offset; });
    if (after != tiff.runs_.end() && after->offset < s.end) return std::nullopt;
    if (after != tiff.runs_.begin()) {
      const TRun& before = *(after - 1);
      if (before.offset + before.length > s.begin) return std::nullopt;
    }
  }
  return tiff;
}

std::array<std::vector<std::uint64_t>, 3> TPlainTiff::Histograms() const {
  const std::size_t entries = header_.bits == 8 ? 256 : 65536;
  std::array<std::vector<std::uint64_t>, 3> counts;
  for (auto& c : counts) c.assign(entries, 0);
  const std::size_t pixel = static_cast<std::size_t>(PixelBytes());
  std::uint64_t samples = 0;
  for (const TRun& run : runs_) samples += run.length;
  std::vector<std::uint8_t> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk - kCopyChunk % pixel, samples)));
  const int bands = header_.bands;
  for (const TRun& run : runs_) {
    for (std::uint64_t done = 0; done < run.length;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), run.length - done));
      file_.ReadExactly(run.offset + done, buffer.data(), n);
      const std::size_t pixels = n / pixel;
      if (header_.bits == 8) {
        std::uint64_t* r = counts[0].data();
        std::uint64_t* g = counts[1].data();
        std::uint64_t* b = counts[2].data();
        const std::uint8_t* s = buffer.data();
        for (std::size_t p = 0; p < pixels; ++p, s += bands) {
          ++r[s[0]];
          ++g[s[1]];
          ++b[s[2]];
        }
      } else {
        WithSampleOrder(littleEndian_, [&](auto turn) {
          const std::uint8_t* s = buffer.data();
          for (std::size_t p = 0; p < pixels; ++p, s += 2 * bands) {
            for (int c = 0; c < 3; ++c) {
              std::uint16_t v;
              std::memcpy(&v, s + 2 * c, 2);
              ++counts[c][turn(v)];
            }
          }
        });
      }
      done += n;
    }
  }
  return counts;
}

void TPlainTiff::WriteMapped(const std::array<std::vector<std::uint16_t>, 3>& map, int fd) const {
  const std::size_t pixel = static_cast<std::size_t>(PixelBytes());
  const TRowLayout layout{TChannelOrder::Rgb, false, header_.bands == 4};
  // The tables as the row loop takes them: narrowed to bytes for 8-bit samples; for 16-bit ones,
  // indexed and filled in the file's byte order, so that the samples map where they lie.
  std::array<std::vector<std::uint8_t>, 3> bytes;
  std::array<std::vector<std::uint16_t>, 3> words;
  for (int c = 0; c < 3; ++c) {
    if (header_.bits == 8) {
      bytes[c].assign(map[c].begin(), map[c].begin() + 256);
    } else {
      words[c].resize(65536);
      WithSampleOrder(littleEndian_, [&](auto turn) {
        for (std::uint32_t v = 0; v < 65536; ++v) words[c][turn(static_cast<std::uint16_t>(v))] = turn(map[c][v]);
      });
    }
  }
  const TRowMaps<std::uint8_t> maps8 = {bytes[0].data(), bytes[1].data(), bytes[2].data()};
  const TRowMaps<std::uint16_t> maps16 = {words[0].data(), words[1].data(), words[2].data()};
  std::vector<std::uint16_t> unaligned;
  const auto mapSamples = [&](std::uint8_t* s, std::size_t length) {
    const std::size_t pixels = length / pixel;
    if (header_.bits == 8) {
      MapTableRow(maps8, layout, s, s, pixels);
    } else if (reinterpret_cast<std::uintptr_t>(s) % alignof(std::uint16_t) == 0) {
      auto* samples = reinterpret_cast<std::uint16_t*>(s);  // the buffer's storage is 16-bit words
      MapTableRow(maps16, layout, samples, samples, pixels);
    } else {
      // A strip that starts at an odd offset: its samples are mapped in a copy.
      unaligned.resize(pixels * pixel / 2);
      std::memcpy(unaligned.data(), s, pixels * pixel);
      MapTableRow(maps16, layout, unaligned.data(), unaligned.data(), pixels);
      std::memcpy(s, unaligned.data(), pixels * pixel);
    }
  };

  // Words, so that the 16-bit samples of a strip at an even offset can be mapped where they lie.
  std::vector<std::uint16_t> storage((std::min<std::uint64_t>(kCopyChunk, file_.Size()) + 1) / 2);
  const std::span<std::uint8_t> buffer(reinterpret_cast<std::uint8_t*>(storage.data()),
                                       static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, file_.Size())));
  std::size_t run = 0;
  for (std::uint64_t at = 0; at < file_.Size();) {
    std::uint64_t end = std::min<std::uint64_t>(at + buffer.size(), file_.Size());
    while (run < runs_.size() && runs_[run].offset + runs_[run].length <= at) ++run;
    // A chunk never ends inside a pixel: it stops at the last whole pixel of the run it ends in.
    for (std::size_t k = run; k < runs_.size() && runs_[k].offset < end; ++k) {
      const std::uint64_t runEnd = runs_[k].offset + runs_[k].length;
      if (end < runEnd && end > runs_[k].offset) end -= (end - runs_[k].offset) % pixel;
    }
    const std::size_t n = static_cast<std::size_t>(end - at);
    file_.ReadExactly(at, buffer.data(), n);
    for (std::size_t k = run; k < runs_.size() && runs_[k].offset < end; ++k) {
      const std::uint64_t from = std::max(at, runs_[k].offset);
      const std::uint64_t to = std::min(end, runs_[k].offset + runs_[k].length);
      mapSamples(buffer.data() + (from - at), static_cast<std::size_t>(to - from));
    }
    const TBytePiece piece{buffer.data(), n};
    WriteAllTo(fd, std::span<const TBytePiece>(&piece, 1));
    at = end;
  }
}

void TPlainTiff::CheckFile() const {
  const std::optional<TPlainTiff> again = Open(path_);
  if (!again || again->file_.Size() < file_.Size() || again->runs_.size() != runs_.size()) {
    ThrowReadError(Tr("the file changed while it was read"));
  }
}

}  // namespace detint::formats
