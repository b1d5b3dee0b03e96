// Between our BMP pictures and the pictures of the other formats.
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

}  // namespace detint::formats
