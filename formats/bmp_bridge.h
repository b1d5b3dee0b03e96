// Between our BMP pictures and the pictures of the other formats, and what each format holds.
#pragma once

#include "formats/file_format.h"
#include "formats/image.h"
#include "picture/picture.h"

namespace detint::formats {

// A BMP picture's colours as an 8-bit RGB image, for writing it in another format.
TSampleImage ImageOf(const TPicture& picture);

// An image's colours as a 24-bit BMP picture: a grey sample spread over the three channels, a
// 16-bit sample s as the level s / 257 rounded (never a tie, 257 being odd), alpha left out.
TPicture PictureOf(const TSampleImage& image);
// The same picture made in storage from TPicture::ReadyStorage where it has the picture's size.
TPicture PictureOf(const TSampleImage& image, TPicture::TStorage&& storage);

// The format's name as users know it: "BMP", "PNG", "JPEG", "TIFF", "WebP".
const char* FormatName(TFileFormat format);

// The formats that hold 16 bits per sample; the others get the picture reduced to 8.
bool Holds16Bits(TFileFormat format);

// The formats that hold an alpha channel: all but BMP and JPEG.
bool HoldsAlpha(TFileFormat format);

}  // namespace detint::formats
