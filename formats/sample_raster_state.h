// What a TSampleRaster holds; shared by the parts of the formats library, not by its users.
#pragma once

#include <memory>
#include <vector>

#include "formats/light_marks.h"
#include "formats/sample_raster.h"
#include "formats/written_light.h"

namespace detint::formats {

// CopyWithoutSamples in sample_raster.cpp copies every field but the samples: a field added here goes there too.
struct TSampleRaster::TState {
  int width = 0;
  int height = 0;
  int bands = 3;  // colour channels (1 or 3) and an alpha channel if alpha
  int bits = 8;   // 8: samples8 holds the samples; 16: samples16
  bool grey = false;
  bool alpha = false;
  int pages = 1;        // pages (or frames) in the file; only the first is read
  int orientation = 1;  // the EXIF orientation, 1 to 8: how the stored rows are turned to be seen
  std::vector<std::uint8_t> samples8;
  std::vector<std::uint16_t> samples16;
  double xres = 0, yres = 0;       // pixels per millimetre from the file; 0 when unknown
  bool resolutionRead = false;     // xres and yres are the file's own, 0 included
  int tiffCompression = 0;         // the Compression tag of the TIFF file read; 0 for other files
  std::shared_ptr<void> metadata;  // an image without pixels that holds the file's metadata; may be null
  std::vector<std::uint8_t> icc;   // the file's ICC profile, also kept in metadata; empty when none
  bool exif = false;               // the file held EXIF metadata, kept in metadata
  bool xmp = false;                // the file held XMP metadata, kept in metadata
  TLightMarks lightMarks;          // what else the file declares of its light
  TWrittenLight written;           // how its file says the light it was corrected in
};

// The libvips side of the library makes pictures from a state and reads theirs.
struct TSampleRasterAccess {
  static TSampleRaster Make(std::shared_ptr<TSampleRaster::TState> state) { return TSampleRaster(std::move(state)); }
  static const TSampleRaster::TState& State(const TSampleRaster& image) { return *image.state_; }
};

}  // namespace detint::formats
