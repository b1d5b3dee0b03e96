// WebP files written lossless by libwebp itself, every colour kept.
#include "formats/vips/vips_webp.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>
#include <string>

#include "formats/errors.h"
#include "formats/sample_raster.h"

namespace detint::formats {

namespace {

// Never returns, so code after a failed check may rely on what was checked.
[[noreturn]] void Fail(const std::string& what) {
  throw EFormatError(Tr("cannot write the picture: %1", "libwebp " + what));
}

// The metadata fields of libvips and the WebP chunks that hold them.
struct TChunk {
  const char* field;
  const char* fourcc;
};
// Chunk names are exactly four characters, hence the space that ends "XMP ".
constexpr TChunk kChunks[] = {{"icc-profile-data", "ICCP"}, {"exif-data", "EXIF"}, {"xmp-data", "XMP "}};

}  // namespace

// Works in two stages: libwebp encodes the bare pixels into memory, then a mux wraps that
// bitstream together with the metadata chunks taken from the image.
std::vector<std::uint8_t> EncodeWebpLossless(const vips::VImage& picture) {
  // A grey picture is written as RGB, as it is corrected.
  vips::VImage image = picture;
  // Band 0 is repeated three times and an alpha band, if there is one, goes last: 1 band becomes
  // 3, and 2 become 4.
  if (image.bands() <= 2) {
    const vips::VImage grey = image.extract_band(0);
    vips::VImage rgb = grey.bandjoin(grey).bandjoin(grey);
    if (image.bands() == 2) rgb = rgb.bandjoin(image.extract_band(1));
    image = rgb;
  }
  const int bands = image.bands();
  if (image.format() != VIPS_FORMAT_UCHAR || (bands != 3 && bands != 4)) Fail("takes 8-bit RGB or RGBA only");
  std::size_t size = 0;
  // Runs the image's whole pipeline; the buffer is GLib's, so g_free releases it.
  const std::unique_ptr<void, decltype(&g_free)> samples(image.write_to_memory(&size), &g_free);

  WebPConfig config;
  if (!WebPConfigInit(&config)) Fail("is not the version detint was built with");
  config.lossless = 1;
  config.exact = 1;  // the colour under fully transparent pixels is kept
  // With lossless set, quality and method trade time for size and lose nothing.
  config.quality = 75;
  config.method = 4;
  WebPPicture target;
  if (!WebPPictureInit(&target)) Fail("is not the version detint was built with");
  // Set before the import, which would otherwise convert the samples to YUV and lose colour.
  target.use_argb = 1;
  target.width = image.width();
  target.height = image.height();
  const auto* rows = static_cast<const std::uint8_t*>(samples.get());
  // Rows lie packed without padding: 100 RGBA pixels take 400 bytes.
  const int stride = image.width() * bands;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  target.writer = WebPMemoryWrite;
  target.custom_ptr = &writer;
  const bool imported =
      bands == 4 ? WebPPictureImportRGBA(&target, rows, stride) != 0 : WebPPictureImportRGB(&target, rows, stride) != 0;
  // A failed import skips the encoder, and both failures are reported below through error.
  const bool encoded = imported && WebPEncode(&config, &target) != 0;
  const int error = target.error_code;
  WebPPictureFree(&target);
  // Takes over the writer's memory before the check below, so a throw releases it too.
  const std::unique_ptr<WebPMemoryWriter, decltype(&WebPMemoryWriterClear)> bitstream(&writer, &WebPMemoryWriterClear);
  if (!encoded) Fail("could not encode the picture (error " + std::to_string(error) + ")");

  // The metadata as chunks beside the picture's; the container holds them in its own order.
  const WebPData picturePart{writer.mem, writer.size};
  // The 1 makes the mux copy the bitstream.
  const std::unique_ptr<WebPMux, decltype(&WebPMuxDelete)> mux(WebPMuxCreate(&picturePart, 1), &WebPMuxDelete);
  if (!mux) Fail("could not make the file");
  for (const TChunk& chunk : kChunks) {
    // A field the image lacks gets no chunk.
    if (image.get_typeof(chunk.field) == 0) continue;
    std::size_t length = 0;
    const void* data = image.get_blob(chunk.field, &length);
    const WebPData part{static_cast<const std::uint8_t*>(data), length};
    // Copied as well, since the blob still belongs to the image.
    if (WebPMuxSetChunk(mux.get(), chunk.fourcc, &part, 1) != WEBP_MUX_OK) Fail("could not add the metadata");
  }
  WebPData file;
  WebPDataInit(&file);
  if (WebPMuxAssemble(mux.get(), &file) != WEBP_MUX_OK) Fail("could not make the file");
  std::vector<std::uint8_t> bytes(file.bytes, file.bytes + file.size);
  WebPDataClear(&file);
  return bytes;
}

}  // namespace detint::formats
