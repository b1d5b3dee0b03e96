// Reading and writing the PNG chunks that declare a picture's light.
#include "formats/png/png_light.h"

#include <array>
#include <cstring>
#include <string>

namespace detint::formats {

namespace {

// Walks a PNG file chunk by chunk from just after its signature to the first IDAT or IEND, and
// takes the first sRGB, gAMA and cHRM chunk it meets into marks, each as a value or as a fault.
// The other direction turns such marks back into whole chunks. Both share one CRC routine, which
// checks what is read and seals what is written, and both hold numbers with the highest byte
// first.
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// A file gamma of 1/8 .. 8 (× 100000): far beyond any display's, and a curve that stays usable.
constexpr std::uint32_t kLeastGama = 12500, kMostGama = 800000;
// The light chunks lie before the image data, among the first chunks; a file that holds more
// chunks than this before its image data is not looked at further.
constexpr int kMostChunks = 4096;

std::uint32_t Big32(const std::uint8_t* p) {
  // Each byte is widened before its shift: a byte of 0x80 or more shifted by 24 would not fit the
  // int it is promoted to.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void PutBig32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void AddChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
  PutBig32(out, static_cast<std::uint32_t>(data.size()));
  // An index, not a pointer, since the inserts may move the buffer. The CRC covers type and data
  // but not the length before them.
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBig32(out, PngCrc(out.data() + start, out.size() - start));
}

// to_string gives six decimals, and eight characters keep the text short: 1000 becomes 0.010000.
std::string GammaText(std::uint32_t gama) { return std::to_string(gama / 100000.0).substr(0, 8); }

}  // namespace

std::uint32_t PngCrc(const std::uint8_t* bytes, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      // One step per bit of the reflected CRC-32. For n = 128 seven shifts bring the bit down to 1
      // and the eighth step leaves 0xedb88320.
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xffffffffu;
  for (std::size_t k = 0; k < size; ++k) c = table[(c ^ bytes[k]) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

void ReadPngLight(const TReadAt& read, TLightMarks& marks) {
  std::uint8_t signature[8];
  if (!read(0, signature, sizeof signature) || std::memcmp(signature, kSignature, 8) != 0) return;
  bool srgbSeen = false, gamaSeen = false, chrmSeen = false;
  std::uint64_t at = 8;
  for (int chunk = 0; chunk < kMostChunks; ++chunk) {
    std::uint8_t head[8];
    if (!read(at, head, sizeof head)) return;
    const std::uint32_t length = Big32(head);
    const std::string type(reinterpret_cast<const char*>(head + 4), 4);
    if (type == "IDAT" || type == "IEND" || length > 0x7fffffffu) return;
    const bool light = type == "sRGB" || type == "gAMA" || type == "cHRM";
    // Any other type also lands on chrmSeen here, so seen may be used only together with light.
    bool& seen = type == "sRGB" ? srgbSeen : type == "gAMA" ? gamaSeen : chrmSeen;
    if (light && !seen) {
      // Set before the chunk is checked, so a damaged first chunk is not replaced by a later one
      // of its type.
      seen = true;
      const TMarkRank rank = type == "sRGB" ? TMarkRank::PngSrgb : TMarkRank::PngGama;
      const TText name = Tr("the PNG %1 chunk", type);
      // Type, data (the light chunks are small; a longer one is read as far as they go) and CRC.
      std::vector<std::uint8_t> body(4 + std::min<std::uint32_t>(length, 64) + 4);
      std::memcpy(body.data(), head + 4, 4);
      // The length test must come first: body has room for 64 bytes of data and the CRC, and a
      // longer read would run past it.
      if (length > 64 || !read(at + 8, body.data() + 4, length + 4)) {
        marks.faults.push_back(TMarkFault::Of(rank, Tr("%1 is truncated", name)));
      } else if (Big32(body.data() + 4 + length) != PngCrc(body.data(), 4 + length)) {
        marks.faults.push_back(TMarkFault::Of(rank, Tr("%1 is damaged (its CRC does not match)", name)));
      } else {
        const std::uint8_t* data = body.data() + 4;
        if (type == "sRGB") {
          if (length != 1 || data[0] > 3)
            marks.faults.push_back(TMarkFault::Of(rank, Tr("%1 holds no rendering intent PNG defines", name)));
          else
            marks.pngSrgb = data[0];
        } else if (type == "gAMA") {
          const std::uint32_t gama = length == 4 ? Big32(data) : 0;
          if (length != 4)
            marks.faults.push_back(TMarkFault::Of(rank, Tr("%1 is truncated", name)));
          else if (gama == 0)
            marks.faults.push_back(TMarkFault::Of(rank, Tr("%1 gives a gamma of 0", name)));
          else if (gama < kLeastGama || gama > kMostGama)
            marks.faults.push_back(
                TMarkFault::Of(rank, Tr("%1 gives a gamma of %2, beyond 1/8 .. 8", name, GammaText(gama))));
          else
            marks.pngGama = gama;
        } else {
          std::array<std::uint32_t, 8> values{};
          bool usable = length == 32;
          // Stops at the first bad value, and reads nothing when the length is not 32. Even k is
          // an x, odd k a y; 31270 stands for 0.3127.
          for (int k = 0; usable && k < 8; ++k) {
            values[k] = Big32(data + 4 * k);
            // A chromaticity lies in 0..1, and y above 0 (white's and each primary's light is y).
            usable = values[k] <= 100000 && (k % 2 == 0 || values[k] > 0);
          }
          if (length != 32)
            marks.faults.push_back(TMarkFault::Of(rank, Tr("%1 is truncated", name)));
          else if (!usable)
            marks.faults.push_back(TMarkFault::Of(rank, Tr("%1 holds chromaticities outside 0..1", name)));
          else
            marks.pngChrm = values;
        }
      }
    }
    // The 12 are length, type and CRC, 4 bytes each: a chunk at 8 with 13 bytes of data puts the
    // next at 33. The sum is 64-bit, so it cannot wrap within kMostChunks chunks.
    at += std::uint64_t{length} + 12;
  }
}

std::vector<std::uint8_t> PngLightChunks(const TLightMarks& marks) {
  std::vector<std::uint8_t> out;
  if (marks.pngSrgb) AddChunk(out, "sRGB", {static_cast<std::uint8_t>(*marks.pngSrgb)});
  if (marks.pngGama) {
    std::vector<std::uint8_t> data;
    PutBig32(data, *marks.pngGama);
    AddChunk(out, "gAMA", data);
  }
  if (marks.pngChrm) {
    std::vector<std::uint8_t> data;
    for (const std::uint32_t v : *marks.pngChrm) PutBig32(data, v);
    AddChunk(out, "cHRM", data);
  }
  return out;
}

}  // namespace detint::formats
