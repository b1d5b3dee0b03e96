// How a corrected picture's file declares the light it was corrected in: the declarations of its
// input kept where the output's format holds them, and an ICC profile made of the same light where
// it does not.
#pragma once

#include <string>
#include <vector>

#include "formats/file_format.h"
#include "formats/light_marks.h"
#include "formats/written_light.h"
#include "removal/light.h"

namespace detint::removal {

// What a picture corrected in light, whose file declared declared, writes into format, with a note
// for each declaration written otherwise than its input carried it:
// - a PNG's sRGB, gAMA and cHRM chunks into a PNG as they were; the gAMA curve into another format
//   as an RGB profile made with LittleCMS of the cHRM chromaticities (sRGB's where there are none);
//   the sRGB chunk's picture into another format as it is, read as sRGB without a profile; where the
//   file's profile gave no model, a profile made of the curve (sRGB's) in its place, PNG included;
// - the EXIF marking of Adobe RGB as an Adobe RGB (1998) profile made with LittleCMS, in every format;
// - a grey picture corrected in its grey profile's light: grey with its profile when keepsGrey (its
//   three channels come out equal), else RGB with an RGB profile of the grey curve;
// - anything else as the file's own metadata gives it (nothing written here).
// BMP holds none of them. ownLight: the light was the picture's own (auto or profile), not one
// asked for.
formats::TWrittenLight WrittenLight(const TLight& light, bool ownLight, const formats::TDeclaredLight& declared,
                                    bool grey, bool keepsGrey, formats::TFileFormat format,
                                    std::vector<std::string>& notes);

}  // namespace detint::removal
