// Pictures of the formats other than BMP in the window: which reader a file goes to, reading it,
// and saving the displayed picture in a format chosen by its name.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "formats/dropped.h"
#include "formats/file_format.h"
#include "formats/picture.h"
#include "formats/probe.h"
#include "picture/bitmap.h"

namespace detint {

// The JPEG quality of the window's saves.
inline constexpr int kSaveQuality = 95;

// The picture the probe looked at when it is of another format (PNG, JPEG, TIFF, WebP, GIF).
// nullopt, with nothing read, for a file that the BMP reader takes as the load button does: one
// that starts with "BM", and an empty or one-byte file. Throws an error naming the file and the
// reason for a file no reader takes: of another kind, damaged, or too big.
std::optional<formats::TPicture> ReadOtherFormat(const formats::TProbe& probe);

// Throws the error of a file no reader takes for a file of no bytes: no picture in it.
void RefuseEmpty(const formats::TProbe& probe);

// The format a save goes to: the name's extension (.png .jpg .jpeg .tif .tiff .webp .bmp, any
// case), or, for a name without one, the extension filterExtension, which is then added to name.
// Throws an error naming the extension for one of no format written.
formats::TFileFormat SaveFormat(QString& name, const QString& filterExtension);

// The text of the box that follows a save which dropped something, naming what; empty when the
// save kept everything.
QString DroppedText(const formats::TDropped& dropped, formats::TFileFormat format);

}  // namespace detint
