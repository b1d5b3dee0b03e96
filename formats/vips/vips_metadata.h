// The metadata of pictures read through libvips: which fields are the picture's metadata, its ICC
// profile, and copying them between pictures. Part of the libvips module.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include <vips/vips8>

#include "formats/light_marks.h"
#include "formats/tiff/tiff_directory.h"

namespace detint::formats {

// The header fields every image has; all other fields are metadata.
const std::set<std::string>& BaseFields();

// Metadata that describes the file's own encoding rather than the picture; a writer would take
// it as a request (a bit depth, a palette) for the new file.
bool DescribesEncoding(const std::string& name);

// Whether an ICC profile is for grey pictures: its colour space field (bytes 16..19) is "GRAY".
bool GreyProfile(VipsImage* image);

// The ICC profile a picture carries; empty when it has none (asked first, so no error is left).
std::vector<std::uint8_t> IccProfileOf(VipsImage* image);

// What the picture declares of its light besides its ICC profile: the light chunks of the PNG file
// that file reads (null, or a file of another format, for none) and the marking of its EXIF block.
TLightMarks LightMarksOf(VipsImage* image, const TReadAt* file);

// The picture's EXIF orientation, 1..8; 1 when it gives none or another value.
int OrientationOf(VipsImage* image);

// Copies the metadata of from onto to; a grey profile is left out when the picture became RGB, and
// the EXIF thumbnail always.
void CopyMetadata(VipsImage* from, VipsImage* to, bool becameRgb);

// Leaves out the EXIF thumbnail, which shows the picture as it was, with the cast a correction
// removes: the EXIF block's thumbnail directory is unlinked, and the fields libvips made of it go.
void DropThumbnail(VipsImage* image);

// Gives a picture whose orientation (from a TIFF, say) has no EXIF to carry it an EXIF block of
// that orientation alone, so that PNG and WebP outputs, which hold orientation only in EXIF, show
// the picture the right way up.
void KeepOrientation(VipsImage* image);

// An image without pixels that holds the metadata of image.
std::shared_ptr<void> MetadataOf(const vips::VImage& image);

}  // namespace detint::formats
