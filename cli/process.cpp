// Detecting or correcting one picture, from its input file to its output.
#include "cli/process.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/estimate.h"
#include "cli/fit.h"
#include "cli/picture_io.h"
#include "files/safe_file.h"
#include "formats/errors.h"
#include "formats/file_format.h"
#include "formats/passes.h"
#include "formats/picture_reader.h"
#include "formats/picture_writer.h"
#include "formats/read_limits.h"
#include "picture/bmp_reader.h"
#include "picture/errors.h"
#include "picture/memory.h"
#include "removal/correction.h"
#include "removal/light.h"
#include "removal/points.h"
#include "removal/robust_points.h"
#include "removal/written_light.h"

namespace detint::cli {

namespace {

// The warning for a BMP file whose pixel data ends early: where it ends, and what the rest reads as.
std::string ShortDataWarning(const TBitmap& picture, const TReadNotes& notes) {
  const TText rest = picture.BitsPerPixel() <= 8 ? Tr("the first colour of the colour table") : Tr("black");
  if (notes.completeRows == 0)
    return Say(
        Tr("pixel data ends before the end of the first row of %1; the rest reads as %2", picture.Height(), rest));
  return Say(
      Tr("pixel data ends after row %1 of %2; the rest reads as %3", notes.completeRows, picture.Height(), rest));
}

// The PNG chunks that declared the picture's light, as a BMP output's warning names what it drops:
// "PNG gAMA, cHRM chunks"; empty for none.
std::string LightChunkNames(const formats::TLightMarks& marks) {
  std::string chunks;
  for (const auto& [held, name] :
       {std::pair{marks.pngSrgb.has_value(), "sRGB"}, std::pair{marks.pngGama.has_value(), "gAMA"},
        std::pair{marks.pngChrm.has_value(), "cHRM"}}) {
    if (held) chunks += (chunks.empty() ? "" : ", ") + std::string(name);
  }
  if (chunks.empty()) return chunks;
  return Say(chunks.find(',') == std::string::npos ? Tr("PNG %1 chunk", chunks) : Tr("PNG %1 chunks", chunks));
}

// How the output says the light the picture was corrected in (a picture of grey channels, grey),
// with the notes that say what was written.
formats::TWrittenLight SettleWrittenLight(const TSettings& settings, TOutcome& outcome,
                                          const removal::TCorrection& correction,
                                          const formats::TDeclaredLight& declared, bool grey,
                                          formats::TFileFormat format) {
  const bool ownLight = settings.modelName == "auto" || settings.modelName == "profile";
  std::vector<std::string> notes;
  const bool keepsGrey = grey && correction.KeepsGrey();
  formats::TWrittenLight written =
      removal::WrittenLight(correction.Light(), ownLight, declared, grey, keepsGrey, format, notes);
  outcome.notes.insert(outcome.notes.end(), notes.begin(), notes.end());
  return written;
}

// The light the picture is corrected in, from what its file declares, kept in the outcome for the
// report.
removal::TLight SettleLight(const TSettings& settings, TOutcome& outcome, const formats::TDeclaredLight& declared,
                            bool grey) {
  const removal::TLightChoice choice{settings.modelName, settings.model, settings.params};
  removal::TLight light = removal::PictureLight(choice, declared, grey, outcome.warnings);
  outcome.model = light.name;
  outcome.profileDescription = light.description;
  outcome.gamma = light.gamma;
  return light;
}

// Robust detection's points kept in the outcome for the report and the estimate, with a warning
// where every area held clipped samples; the points rounded on the picture's scale.
TPoints RobustPointsOf(TOutcome& outcome, removal::TRobustPoints points) {
  outcome.robust = points;
  if (points.clipped) {
    outcome.warnings.push_back(
        Say(Tr("every area of the picture holds clipped samples: the points are the means of the unclipped pixels of "
               "areas at least half unclipped")));
  }
  return removal::RoundedPoints(points);
}

// The correcting pass of a file read in passes that the correction's maps give: the maps, the
// output's format and quality, and the light the output declares (settled into outcome).
formats::TMappedWrite MappedWrite(const TSettings& settings, TOutcome& outcome, const removal::TCorrection& correction,
                                  const removal::TPassMaps& maps, const formats::TPictureHeader& header,
                                  formats::TFileFormat format) {
  formats::TMappedWrite write;
  write.map = maps.map;
  write.alpha = maps.alpha;
  write.outBits = maps.outBits;
  write.format = format;
  write.quality = settings.quality;
  write.written =
      SettleWrittenLight(settings, outcome, correction, {header.icc, header.lightMarks}, header.grey, format);
  return write;
}

// The correcting pass that the samples counted so far would give, were they the picture's: what
// ProcessStreamed writes from start's outcome, by the points detected from them; null where they give
// none. The same pass is given again for counts that move no point.
formats::TWriteGuess WriteGuess(const TSettings& settings, const TOutcome& start, const formats::TPictureHeader& header,
                                formats::TFileFormat format) {
  struct TLast {
    bool known = false;
    TLevels white{}, black{};
    formats::TGuessedWrite guessed;
  };
  const auto last = std::make_shared<TLast>();
  return [&settings, start, header, format, last](const formats::TSampleCounts& sofar) {
    TOutcome trial = start;
    SettlePoints(settings, trial, [&] { return removal::DetectedPoints(sofar, settings.clip); });
    if (last->known && trial.white == last->white && trial.black == last->black) return last->guessed;
    *last = TLast{true, trial.white, trial.black, {}};
    const formats::TDeclaredLight declared{header.icc, header.lightMarks};
    const removal::TCorrection correction =
        Estimate(settings, SettleLight(settings, trial, declared, header.grey), trial);
    const removal::TPassMaps maps = correction.ForPasses([&]() -> const formats::TSampleCounts& { return sofar; },
                                                         header.bits == 16 && !Holds16Bits(format));
    if (maps.fails) return last->guessed;
    const auto write =
        std::make_shared<const formats::TMappedWrite>(MappedWrite(settings, trial, correction, maps, header, format));
    // Detected points at the ends of the scale are where no further sample can move them.
    const int top = header.bits == 16 ? 65535 : 255;
    bool ends = true;
    for (int c = 0; c < 3; ++c) {
      ends = ends && (!trial.whiteDetected || trial.white[c] == top) && (!trial.blackDetected || trial.black[c] == 0);
    }
    last->guessed = {write, ends};
    return last->guessed;
  };
}

// Detects or corrects a PNG, JPEG, TIFF or WebP file in passes over the file, a few rows at a time,
// never holding the picture: one pass to count the samples (for detected points, and for the
// faults of the removal), one to map them into the output. This is faster than holding the picture
// and takes a picture of any size. A stream (standard input, a pipe) is read in passes over the
// bytes the probe holds. False, with nothing done, for a picture read whole instead: one to a BMP
// or standard output, an output that is not a regular file or that a new file cannot replace (the
// whole picture is then written in place), or one on which the removal fails (the whole picture
// then tells which pixel fails first: estimated then holds the estimate, already in the outcome).
bool ProcessStreamed(const TSettings& settings, TOutcome& outcome, const formats::TProbe& probe,
                     formats::TPictureReader& reader, std::optional<removal::TCorrection>& estimated) {
  if (settings.command != TCommand::Detect && outcome.output == kStandardStream) return false;
  // A fit measures patches of the pixels themselves: the picture is read whole for it.
  if (UsesFit(settings)) return false;
  formats::TPasses* passes = reader.Passes();
  if (passes == nullptr) return false;
  const formats::TPictureHeader& header = passes->Header();
  formats::CheckPictureSize(header.width, header.height, 0, false, ReadLimits(settings));
  const formats::TFileFormat format = settings.command == TCommand::Detect
                                          ? formats::TFileFormat::Png
                                          : OutputFormat(settings, outcome.output, probe.WrittenFormat());
  if (format == formats::TFileFormat::Bmp) return false;

  const bool deep = header.bits == 16;
  std::optional<std::array<std::vector<std::uint64_t>, 3>> histograms;
  formats::TWriteGuess guess;
  const auto counts = [&]() -> const std::array<std::vector<std::uint64_t>, 3>& {
    if (!histograms) histograms = passes->Histograms(guess);
    return *histograms;
  };
  const TOutcome before = outcome;
  outcome.depth = deep ? 16 : 8;
  // A JPEG corrected by detected extremes may be written while it is counted. The passes begun
  // early take threads and memory of their own: under a tight limit of the address space the
  // picture is written once it is counted, as without them.
  const bool detects = !settings.white || !settings.black;
  if (detects && settings.command != TCommand::Detect && !settings.estimateOnly && !settings.robust &&
      settings.clip == 0 && format == formats::TFileFormat::Jpeg && !AddressSpaceTight())
    guess = WriteGuess(settings, outcome, header, format);
  SettlePoints(settings, outcome, [&] {
    if (!settings.robust) return removal::DetectedPoints(counts(), settings.clip);
    return RobustPointsOf(outcome, removal::RobustPoints(*passes));
  });
  outcome.loaded = true;  // a file that cannot be read shows no points
  WarnOfPages(settings, outcome, header.pages);
  if (settings.command == TCommand::Detect) return true;
  const removal::TCorrection correction =
      Estimate(settings, SettleLight(settings, outcome, {header.icc, header.lightMarks}, header.grey), outcome);
  if (settings.estimateOnly) return true;
  const removal::TPassMaps maps = correction.ForPasses(counts, deep && !Holds16Bits(format));
  if (maps.fails) {
    // The whole picture is read to tell which pixel fails; the points and the estimate stand.
    estimated = correction;
    return false;
  }
  const formats::TMappedWrite write = MappedWrite(settings, outcome, correction, maps, header, format);
  NoteOutput(outcome, header.grey && !write.written.grey, header.alpha, format);
  outcome.errorFile = outcome.output;
  bool written = false;
  try {
    written = WriteFileThrough(outcome.output, [&](int fd) {
      passes->WriteMapped(write.map, write.alpha.empty() ? nullptr : &write.alpha, write.outBits, write.format,
                          write.quality, fd, write.written);
    });
  } catch (const formats::EFormatError&) {
    // libvips does not tell a damaged input from a picture it cannot write: reading the input
    // again says which. A damaged input fails as it would read whole, before any result.
    const TOutcome failed = outcome;
    outcome = before;
    passes->CheckFile();
    outcome = failed;
    throw;
  }
  if (!written) {
    outcome = before;
    return false;
  }
  outcome.written = true;
  return true;
}

// Writes the corrected picture in format: into the output file safely, or to out for standard
// output.
void WriteResult(const TSettings& settings, const TOutcome& outcome, formats::TPicture&& result,
                 formats::TFileFormat format, std::ostream& out) {
  formats::WritePicture(std::move(result), format, settings.quality,
                        {outcome.output, outcome.output == kStandardStream ? &out : nullptr});
}

void Process(const TSettings& settings, TOutcome& outcome, std::ostream& out) {
  const formats::TProbe probe = ProbeInput(outcome.input);
  const std::unique_ptr<formats::TPictureReader> reader = formats::TPictureReader::Open(probe);
  std::optional<removal::TCorrection> estimated;
  if (ProcessStreamed(settings, outcome, probe, *reader, estimated)) return;
  TReadNotes notes;
  formats::TPicture loaded = reader->ReadWhole(ReadLimits(settings), notes);
  const bool grey = loaded.Grey();
  std::vector<std::string> metadata = loaded.MetadataNames();
  const formats::TDeclaredLight declared = loaded.DeclaredLight();
  const int orientation = loaded.Orientation();
  if (!estimated) {
    outcome.depth = loaded.BitsPerSample();
    outcome.loaded = true;
    WarnOfPages(settings, outcome, loaded.Pages());
    if (notes.pixelDataShort) {
      outcome.damaged = true;
      outcome.warnings.push_back(ShortDataWarning(loaded.Colours(), notes));
    }
    if (UsesFit(settings)) {
      estimated = FitAndEstimate(settings, loaded, SettleLight(settings, outcome, declared, grey), outcome);
      if (!estimated || settings.estimateOnly) return;  // fit corrects nothing
    }
  }
  if (!estimated) {
    SettlePoints(settings, outcome, [&] {
      if (!settings.robust) return removal::DetectedPoints(loaded, settings.clip);
      return RobustPointsOf(outcome, removal::RobustPoints(loaded));
    });
    if (settings.command == TCommand::Detect) return;
    estimated = Estimate(settings, SettleLight(settings, outcome, declared, grey), outcome);
    if (settings.estimateOnly) return;
  }
  const formats::TFileFormat format = OutputFormat(settings, outcome.output, probe.WrittenFormat());
  // The picture read is given up to its correction, which corrects it where it lies; no copy of
  // it is kept past the step that needs it.
  formats::TPicture result = estimated->Corrected(std::move(loaded)).ForFormat(format);
  const formats::TWrittenLight written = SettleWrittenLight(settings, outcome, *estimated, declared, grey, format);
  if (written.grey) result = std::move(result).GreyOfEqualChannels();
  result.SetWrittenLight(written);
  NoteOutput(outcome, grey && !written.grey, result.HasAlpha(), format);
  // BMP holds no orientation: the picture is written the way it is meant to be seen.
  if (format == formats::TFileFormat::Bmp && orientation > 1) {
    result = std::move(result).Upright();
    outcome.notes.push_back(
        Say(Tr("turned the right way up by its EXIF orientation %1: BMP holds no orientation", orientation)));
  }
  outcome.errorFile = outcome.output;
  // A BMP file holds none of the metadata that came with the picture, nor the PNG chunks that
  // declared its light: the user is told.
  if (const std::string chunks = LightChunkNames(declared.marks); !chunks.empty()) metadata.push_back(chunks);
  if (format == formats::TFileFormat::Bmp) WarnOfDroppedMetadata(outcome, metadata);
  WriteResult(settings, outcome, std::move(result), format, out);
  outcome.written = true;
}

}  // namespace

// A file of several pages (a multi-page TIFF, an animated WebP or GIF) is read as its first page
// alone: the others are neither looked at nor written, and the user is told.
void WarnOfPages(const TSettings& settings, TOutcome& outcome, int pages) {
  if (pages <= 1) return;
  const bool looks = settings.command == TCommand::Detect || settings.command == TCommand::Fit;
  outcome.warnings.push_back(Say(looks
                                     ? Tr("the file holds %1 pages; only the first is looked at", pages)
                                     : Tr("the file holds %1 pages; only the first is corrected and written", pages)));
}

// The notes and warnings of a picture read through libvips and written in format.
void NoteOutput(TOutcome& outcome, bool grey, bool alpha, formats::TFileFormat format) {
  if (grey) outcome.notes.push_back(Say(Tr("grey picture corrected and written as RGB")));
  if (outcome.depth == 16 && !Holds16Bits(format)) {
    outcome.notes.push_back(
        Say(Tr("written with 8 bits per sample: %1 output holds no 16-bit samples", FormatName(format))));
  }
  const bool keepsAlpha = format != formats::TFileFormat::Bmp && format != formats::TFileFormat::Jpeg;
  if (alpha && !keepsAlpha) {
    outcome.warnings.push_back(Say(Tr("the alpha channel is dropped: %1 holds no transparency", FormatName(format))));
  }
}

void WarnOfDroppedMetadata(TOutcome& outcome, const std::vector<std::string>& metadata) {
  if (metadata.empty()) return;
  std::string names;
  for (const std::string& name : metadata) names += (names.empty() ? "" : ", ") + name;
  outcome.warnings.push_back(Say(Tr("the metadata is dropped: BMP holds no %1", names)));
}

std::string Describe(const Exception& e) {
  const auto* system = dynamic_cast<const TSystemReason*>(&e);
  if (system == nullptr || system->ErrorNumber() == 0 || dynamic_cast<const EFCreateError*>(&e) != nullptr) {
    return Say(e.Text());  // a create error's message already ends with its reason
  }
  return Say(e.Text()) + " (" + system->Reason() + ")";
}

void Attempt(const TSettings& settings, TOutcome& outcome, std::ostream& out) {
  KeepingFailure(outcome, [&] { Process(settings, outcome, out); });
}

void KeepingFailure(TOutcome& outcome, const std::function<void()>& work) {
  try {
    work();
  } catch (const Exception& e) {
    outcome.error = Describe(e);
  } catch (const std::bad_alloc&) {
    outcome.error = Say(OutOfMemoryError().Text());
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
}

}  // namespace detint::cli
