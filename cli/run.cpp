// One run of detint-cli: options in, pictures detected or corrected, results printed.
#include "cli/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "cli/clipped_points.h"
#include "cli/colour_table_removal.h"
#include "cli/image_removal.h"
#include "cli/json.h"
#include "cli/options.h"
#include "cli/preset.h"
#include "cli/run_files.h"
#include "cli/table_cache.h"
#include "cli/utf8.h"
#include "colour/additive.h"
#include "colour/level_table.h"
#include "colour/multiplicative.h"
#include "detint_version.h"
#include "fields/conversions.h"
#include "fields/defaults.h"
#include "formats/passes.h"
#include "picture/bmp_reader.h"
#include "picture/bmp_writer.h"
#include "picture/errors.h"
#include "picture/safe_file.h"

namespace detint::cli {

namespace {

TTriple Texts(const std::array<std::string_view, 3>& texts) {
  return {std::string(texts[0]), std::string(texts[1]), std::string(texts[2])};
}

// The window's default display parameters.
const TTriple kDefaultGamma = Texts(kDefaultGammaTexts);
const TTriple kDefaultMax = Texts(kDefaultMaxTexts);

// Numbers on the command line and in presets read the same on every machine.
const TFormatSettings kCommandLineFormat{"."};

using TLevels = std::array<std::int32_t, 3>;

// What the options and the preset settle once for the whole run.
struct TSettings {
  TCommand command = TCommand::Detect;
  std::string modelName = "srgb";
  TTransferModel model = tmSRGB;
  TTriple gammaText = kDefaultGamma, maxText = kDefaultMax;
  TDisplayParams params;
  std::optional<TLevels> white, black;  // typed points; detected from each picture where absent
  int whiteDepth = 8, blackDepth = 8;   // their scale: 8 for levels, 16 for a 16-bit preset's samples
  double clip = 0;
  std::optional<formats::TFileFormat> format;  // --format
  int quality = kDefaultQuality;
  std::shared_ptr<TTable16Cache> tables16 = std::make_shared<TTable16Cache>();  // this run's 16-bit tables
};

// What one picture gave, as far as it got.
struct TOutcome {
  std::string input, output;
  bool loaded = false;
  bool written = false;
  int depth = 8;  // bits per sample of the picture; white, black and colour are on its scale
  TLevels white{}, black{};
  bool whiteDetected = false, blackDetected = false;
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
  bool damaged = false;                 // the pixel data ended early
  std::optional<TReportStage> reached;  // the last result the estimate reported, if any
  std::int64_t transparency = 0;
  TLevels colour{};
  std::optional<std::string> error;
  std::string errorFile;  // the file the error is about: the input, or the output for a save
};

// Converts a text as the window's field would, naming where it came from in the message.
template <typename Convert>
auto Converted(const std::string& where, Convert convert) {
  try {
    return convert();
  } catch (const Exception& e) {
    throw EUsage(where + ": " + e.Message());
  }
}

TLevels ConvertLevels(const std::string& where, const TTriple& t) {
  return Converted(where, [&] { return TLevels{StrToInt(t[0]), StrToInt(t[1]), StrToInt(t[2])}; });
}

std::array<double, 3> ConvertReals(const std::string& where, const TTriple& t) {
  return Converted(where, [&] {
    return std::array<double, 3>{StrToFloat(t[0], kCommandLineFormat), StrToFloat(t[1], kCommandLineFormat),
                                 StrToFloat(t[2], kCommandLineFormat)};
  });
}

TTriple LevelTexts(const TLevels& l) { return {IntToStr(l[0]), IntToStr(l[1]), IntToStr(l[2])}; }

// Settles model, parameters and points from the options over the preset over the defaults, and
// converts the texts in the window's order: gammas, maxima, white point, black point.
TSettings Settle(const TOptions& options) {
  TSettings settings;
  settings.command = options.command;
  settings.format = options.format;
  if (options.quality) settings.quality = *options.quality;
  TPreset preset;
  if (options.preset) preset = LoadPreset(*options.preset);
  if (options.model)
    settings.modelName = *options.model;
  else if (preset.model)
    settings.modelName = preset.model->value;
  settings.model = settings.modelName == "gamma" ? tmMeasuredGamma : tmSRGB;
  if ((options.gamma || options.max) && settings.model != tmMeasuredGamma) {
    throw EUsage(std::string(options.gamma ? "--gamma" : "--max") +
                 " does not apply: it belongs to the gamma model (--model gamma)");
  }
  std::string gammaWhere = "--gamma", maxWhere = "--max";
  if (options.gamma)
    settings.gammaText = *options.gamma;
  else if (preset.gamma)
    settings.gammaText = preset.gamma->value, gammaWhere = preset.gamma->where;
  if (options.max)
    settings.maxText = *options.max;
  else if (preset.max)
    settings.maxText = preset.max->value, maxWhere = preset.max->where;

  if (settings.model == tmMeasuredGamma && settings.command != TCommand::Detect) {
    const auto gamma = ConvertReals(gammaWhere, settings.gammaText);
    const auto max = ConvertReals(maxWhere, settings.maxText);
    settings.params = {gamma[0], gamma[1], gamma[2], max[0], max[1], max[2]};
  }
  if (settings.command != TCommand::Detect) {
    const int presetDepth = preset.depth ? preset.depth->value : 8;
    if (options.white) {
      settings.white = ConvertLevels("--white", *options.white);
    } else if (preset.white) {
      settings.white = ConvertLevels(preset.white->where, preset.white->value);
      settings.whiteDepth = presetDepth;
    }
    if (options.black) {
      settings.black = ConvertLevels("--black", *options.black);
    } else if (preset.black) {
      settings.black = ConvertLevels(preset.black->where, preset.black->value);
      settings.blackDepth = presetDepth;
    }
  }
  if (options.clip) {
    settings.clip = Converted("--clip", [&] { return StrToFloat(*options.clip, kCommandLineFormat); });
    if (!(settings.clip >= 0 && settings.clip < 50))
      throw EUsage("--clip takes a percentage from 0 up to (not including) 50");
    const bool detects = settings.command == TCommand::Detect || !settings.white ||
                         (settings.command == TCommand::Additive && !settings.black);
    if (!detects) throw EUsage("--clip does not apply: the points are typed, none is detected");
  }
  return settings;
}

// The whole of standard input, for the input "-".
std::vector<std::uint8_t> ReadStandardInput() {
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError();
    if (n == 0) return bytes;
    if (bytes.size() > kMaxPixelBytes + (std::uint64_t{1} << 20)) throw OutOfMemoryError();
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
}

// A picture as read: a BMP file by our own reader, anything else through libvips.
struct TLoaded {
  std::optional<TPicture> bmp;
  std::optional<formats::TImage> image;
  const TRaster& Raster() const {
    if (bmp) return *bmp;
    return *image;
  }
};

bool LooksLikeBmp(const std::uint8_t* bytes, std::size_t size) {
  // Too short to be anything: our reader says what is wrong with it.
  return size < 2 || (bytes[0] == 'B' && bytes[1] == 'M');
}

// Whether the file at path is read as BMP. Only a regular file is looked into; any other file (a
// FIFO, a device) is read as BMP.
bool LooksLikeBmp(const std::string& path) {
  struct stat st;
  std::uint8_t start[2] = {0, 0};
  std::size_t got = 0;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    std::ifstream file(path, std::ios::binary);
    file.read(reinterpret_cast<char*>(start), 2);
    got = file ? 2 : 0;
  }
  return LooksLikeBmp(start, got);
}

// The format is taken from the content.
TLoaded LoadInput(const std::string& input, TReadNotes& notes) {
  TLoaded loaded;
  if (input == kStandardStream) {
    const std::vector<std::uint8_t> bytes = ReadStandardInput();
    if (LooksLikeBmp(bytes.data(), bytes.size()))
      loaded.bmp = ReadBmp(bytes.data(), bytes.size(), kMaxPixelBytes, &notes);
    else
      loaded.image = formats::TImage::ReadBytes(bytes);
    return loaded;
  }
  if (LooksLikeBmp(input))
    loaded.bmp = LoadBmp(input, &notes);
  else
    loaded.image = formats::TImage::Read(input);
  return loaded;
}

// The format the corrected picture is written in: --format, else OUT's extension, else the
// input's own.
formats::TFileFormat OutputFormat(const TSettings& settings, const std::string& output, const TLoaded& loaded) {
  if (settings.format) return *settings.format;
  if (output != kStandardStream) {
    try {
      if (const auto format = formats::FormatOfName(output)) return *format;
    } catch (const formats::EFormatError&) {
      // An --out-dir name with an extension of no picture format: the input's format decides.
    }
  }
  return loaded.bmp ? formats::TFileFormat::Bmp : formats::TFileFormat::Png;
}

// A BMP picture's colours as an 8-bit RGB image, for writing it in another format.
formats::TImage ImageOf(const TPicture& picture) {
  const int w = picture.Width();
  const int h = picture.Height();
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  std::uint8_t* s = samples.data();
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      const TColor c = picture.Pixel(i, j);
      *s++ = static_cast<std::uint8_t>(RedOf(c));
      *s++ = static_cast<std::uint8_t>(GreenOf(c));
      *s++ = static_cast<std::uint8_t>(BlueOf(c));
    }
  }
  return formats::TImage::FromSamples(w, h, 3, std::move(samples));
}

// An image's colours as a 24-bit BMP picture.
TPicture PictureOf(const formats::TImage& image) {
  TPicture picture(image.Width(), image.Height(), 24);
  for (int j = 0; j < image.Height(); ++j) {
    for (int i = 0; i < image.Width(); ++i) picture.SetPixel(i, j, image.Pixel(i, j));
  }
  return picture;
}

const char* FormatName(formats::TFileFormat format) {
  switch (format) {
    case formats::TFileFormat::Bmp:
      return "BMP";
    case formats::TFileFormat::Png:
      return "PNG";
    case formats::TFileFormat::Jpeg:
      return "JPEG";
    case formats::TFileFormat::Tiff:
      return "TIFF";
    case formats::TFileFormat::Webp:
      return "WebP";
  }
  return "";
}

void WriteBytes(const std::string& output, std::string_view bytes, std::ostream& out) {
  if (output == kStandardStream) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) throw EWriteError(errno);
  } else {
    WriteFileSafely(output, bytes);
  }
}

std::string_view View(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string ShortDataWarning(const TPicture& picture, const TReadNotes& notes) {
  std::ostringstream text;
  text << "pixel data ends ";
  if (notes.completeRows == 0)
    text << "before the end of the first row";
  else
    text << "after row " << notes.completeRows;
  text << " of " << picture.Height() << "; the rest reads as "
       << (picture.BitsPerPixel() <= 8 ? "the first colour of the colour table" : "black");
  return text.str();
}

// a / b rounded down, for b > 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - (a % b != 0 && a < 0 ? 1 : 0); }

// Points given on one scale (8: levels, 16: samples) on another: a level L is the sample 257 x L,
// a sample s the level s / 257 rounded (never a tie, 257 being odd).
TLevels OnScale(const TLevels& points, int from, int to) {
  if (from == to) return points;
  TLevels result{};
  for (int k = 0; k < 3; ++k) {
    if (to == 16) {
      const std::int64_t sample = std::int64_t{257} * points[k];
      if (sample < INT32_MIN || sample > INT32_MAX) {
        throw std::out_of_range("the level " + std::to_string(points[k]) +
                                " is too far out of range to stand for a 16-bit sample");
      }
      result[k] = static_cast<std::int32_t>(sample);
    } else {
      result[k] = static_cast<std::int32_t>(FloorDiv(2 * std::int64_t{points[k]} + 257, 514));
    }
  }
  return result;
}

// The formats that hold 16 bits per sample; the others get the picture reduced to 8.
bool Holds16Bits(formats::TFileFormat format) {
  return format == formats::TFileFormat::Png || format == formats::TFileFormat::Tiff;
}

// Settles the points: detected (by detect, on the picture's scale) where they are not typed,
// typed ones brought to the picture's scale.
void SettlePoints(const TSettings& settings, TOutcome& outcome, const std::function<TPoints()>& detect) {
  if (!settings.white || !settings.black || settings.command == TCommand::Detect) {
    const TPoints p = detect();
    if (!settings.white || settings.command == TCommand::Detect) {
      outcome.white = {p.BR, p.BG, p.BB};
      outcome.whiteDetected = true;
    }
    if (!settings.black || settings.command == TCommand::Detect) {
      outcome.black = {p.DR, p.DG, p.DB};
      outcome.blackDetected = true;
    }
  }
  if (!outcome.whiteDetected) outcome.white = OnScale(*settings.white, settings.whiteDepth, outcome.depth);
  if (!outcome.blackDetected) outcome.black = OnScale(*settings.black, settings.blackDepth, outcome.depth);
}

// The removal of one estimate in the forms the pictures need.
struct TSteps {
  TDecodeStep decode;  // per level and channel; the BMP path evaluates the same steps
  TCorrectStep correct;
  TRemoval removal;                                                // of a BMP picture
  std::function<std::shared_ptr<const TSampleTable16>()> table16;  // for a 16-bit picture
};

// The estimate from the outcome's points on the picture's scale, each result kept in the outcome
// as soon as the estimate reports it, so that a failure shows how far it got.
TSteps Estimate(const TSettings& settings, TOutcome& outcome) {
  auto report = [&](TReportStage stage, std::int64_t transparency, int red, int green, int blue) {
    outcome.reached = stage;
    switch (stage) {
      case TReportStage::Transparency:
        outcome.transparency = transparency;
        break;
      case TReportStage::Red:
        outcome.colour[0] = red;
        break;
      case TReportStage::Green:
        outcome.colour[1] = green;
        break;
      case TReportStage::Blue:
        outcome.colour[2] = blue;
        break;
    }
  };
  const bool deep = outcome.depth == 16;
  const TPoints points{outcome.white[0], outcome.white[1], outcome.white[2],
                       outcome.black[0], outcome.black[1], outcome.black[2]};
  TSteps steps;
  steps.decode = [&settings](int level, TChannel c) { return LevelToLum(level, c, settings.model, settings.params); };
  if (settings.command == TCommand::Additive) {
    const TAdditiveReport reportAdditive = [&](const TAdditiveEstimate& p, TReportStage stage) {
      report(stage, p.Trounded, p.STR, p.STG, p.STB);
    };
    const TAdditiveEstimate e =
        deep ? EstimateAdditive(points, settings.model, settings.params, kScale16, reportAdditive)
             : EstimateAdditive(points, settings.model, settings.params, reportAdditive);
    steps.table16 = [=, &settings] {
      return settings.tables16->Get(points, [&] { return BuildAdditiveTable16(e, settings.model, settings.params); });
    };
    steps.correct = [=, &settings](double lum, TChannel c) {
      return CorrectAdditive(lum, c, e, settings.model, settings.params);
    };
    steps.removal = [=, &settings](const TRaster& from, TRaster& to) {
      RemoveAdditive(from, to, e, settings.model, settings.params);
    };
  } else {
    const TMultiplicativeReport reportMultiplicative = [&](const TMultiplicativeEstimate& p, TReportStage stage) {
      report(stage, p.Trounded, p.STR, p.STG, p.STB);
    };
    const TMultiplicativeEstimate e =
        deep ? EstimateMultiplicative(points, settings.model, settings.params, kScale16, reportMultiplicative)
             : EstimateMultiplicative(points, settings.model, settings.params, reportMultiplicative);
    steps.table16 = [=, &settings] {
      return settings.tables16->Get(points,
                                    [&] { return BuildMultiplicativeTable16(e, settings.model, settings.params); });
    };
    steps.correct = [=, &settings](double lum, TChannel c) {
      return CorrectMultiplicative(lum, c, e, settings.model, settings.params);
    };
    steps.removal = [=, &settings](const TRaster& from, TRaster& to) {
      RemoveMultiplicative(from, to, e, settings.model, settings.params);
    };
  }
  return steps;
}

// The notes and warnings of a picture read through libvips and written in format.
void NoteOutput(TOutcome& outcome, bool grey, bool alpha, formats::TFileFormat format) {
  if (grey) outcome.notes.push_back("grey picture corrected and written as RGB");
  if (outcome.depth == 16 && !Holds16Bits(format)) {
    outcome.notes.push_back(std::string("written with 8 bits per sample: ") + FormatName(format) +
                            " output holds no 16-bit samples");
  }
  const bool keepsAlpha = format != formats::TFileFormat::Bmp && format != formats::TFileFormat::Jpeg;
  if (alpha && !keepsAlpha) {
    outcome.warnings.push_back(std::string("the alpha channel is dropped: ") + FormatName(format) +
                               " holds no transparency");
  }
}

// Detects or corrects a PNG, JPEG, TIFF or WebP file in passes over the file, a few rows at a time,
// never holding the picture: one pass to count the samples (for detected points, and for the
// faults of the removal), one to map them into the output. This is faster than holding the picture
// and takes a picture of any size. False, with nothing done, for a picture read whole instead: one
// from standard input, to a BMP or standard output, an output that is not a regular file or that a
// new file cannot replace (the whole picture is then written in place), or one on which the removal
// fails (the whole picture then tells which pixel fails first).
bool ProcessStreamed(const TSettings& settings, TOutcome& outcome) {
  if (outcome.input == kStandardStream) return false;
  if (settings.command != TCommand::Detect && outcome.output == kStandardStream) return false;
  // BMP files, and whatever is not a regular file, are our own reader's; libvips need not look
  // into them.
  if (LooksLikeBmp(outcome.input)) return false;
  std::optional<formats::TPasses> passes = formats::TPasses::Open(outcome.input);
  if (!passes) return false;
  const formats::TStreamHeader& header = passes->Header();
  const formats::TFileFormat format = settings.command == TCommand::Detect
                                          ? formats::TFileFormat::Png
                                          : OutputFormat(settings, outcome.output, TLoaded{});
  if (format == formats::TFileFormat::Bmp) return false;

  const bool deep = header.bits == 16;
  std::optional<std::array<std::vector<std::uint64_t>, 3>> histograms;
  const auto counts = [&]() -> const std::array<std::vector<std::uint64_t>, 3>& {
    if (!histograms) histograms = passes->Histograms();
    return *histograms;
  };
  const TOutcome before = outcome;
  outcome.depth = deep ? 16 : 8;
  SettlePoints(settings, outcome, [&] { return HistogramPoints(counts(), settings.clip); });
  outcome.loaded = true;  // a file that cannot be read shows no points
  if (settings.command == TCommand::Detect) return true;
  const TSteps steps = Estimate(settings, outcome);

  // The map of every sample, and whether a sample that occurs makes the removal fail.
  std::array<std::vector<std::uint16_t>, 3> map;
  bool fails = false;
  if (deep) {
    const std::shared_ptr<const TSampleTable16> kept = steps.table16();
    const TSampleTable16& table = *kept;
    for (int c = 0; c < 3; ++c) map[c] = table.map[c];
    if (!table.faultless) {
      for (int c = 0; c < 3 && !fails; ++c) {
        for (int s = 0; s < TSampleTable16::kSamples && !fails; ++s)
          fails = counts()[c][s] != 0 && (table.decode[c][s] != TFault::None || table.correct[c][s] != TFault::None);
      }
    }
  } else {
    const TLevelTable table = BuildLevelTable(steps.decode, steps.correct);
    for (int c = 0; c < 3; ++c) map[c].assign(table.map.channel[c].begin(), table.map.channel[c].end());
    if (!table.faultless) {
      for (int c = 0; c < 3 && !fails; ++c) {
        for (int l = 0; l < 256 && !fails; ++l)
          fails = counts()[c][l] != 0 && (table.decode[c][l] != TFault::None || table.correct[c][l] != TFault::None);
      }
    }
  }
  if (fails) {
    outcome = before;
    return false;
  }

  // A 16-bit picture for an 8-bit format is reduced by the same map, alpha too.
  int outBits = deep ? 16 : 8;
  std::vector<std::uint16_t> alphaMap;
  if (deep && !Holds16Bits(format)) {
    outBits = 8;
    for (auto& channel : map) {
      for (std::uint16_t& s : channel) s = static_cast<std::uint16_t>((s + 128) / 257);
    }
    alphaMap.resize(TSampleTable16::kSamples);
    for (int s = 0; s < TSampleTable16::kSamples; ++s) alphaMap[s] = static_cast<std::uint16_t>((s + 128) / 257);
  }
  NoteOutput(outcome, header.grey, header.alpha, format);
  outcome.errorFile = outcome.output;
  bool written = false;
  try {
    written = WriteFileThrough(outcome.output, [&](int fd) {
      passes->Mapped(map, alphaMap.empty() ? nullptr : &alphaMap, outBits, format, settings.quality, fd);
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

void Process(const TSettings& settings, TOutcome& outcome, std::ostream& out) {
  if (ProcessStreamed(settings, outcome)) return;
  TReadNotes notes;
  TLoaded loaded = LoadInput(outcome.input, notes);
  const bool deep = loaded.image && loaded.image->BitsPerSample() == 16;
  outcome.depth = deep ? 16 : 8;
  outcome.loaded = true;
  if (notes.pixelDataShort) {
    outcome.damaged = true;
    outcome.warnings.push_back(ShortDataWarning(*loaded.bmp, notes));
  }
  SettlePoints(settings, outcome, [&] {
    if (!deep) return ClippedPoints(loaded.Raster(), settings.clip);
    const std::size_t pixels =
        static_cast<std::size_t>(loaded.image->Width()) * static_cast<std::size_t>(loaded.image->Height());
    return ClippedSamplePoints16(loaded.image->Samples16().data(), pixels, loaded.image->Bands(),
                                 loaded.image->Grey() ? 1 : 3, settings.clip);
  });
  if (settings.command == TCommand::Detect) return;

  const TSteps steps = Estimate(settings, outcome);
  const formats::TFileFormat format = OutputFormat(settings, outcome.output, loaded);
  if (loaded.bmp) {
    // The picture is corrected where it is held: with the loaded copy gone, the result alone
    // holds the pixels, and no second picture is made.
    TPicture result = *loaded.bmp;
    loaded.bmp.reset();
    RemoveKeepingFormat(result, result, steps.removal);
    outcome.errorFile = outcome.output;
    if (format == formats::TFileFormat::Bmp) {
      if (outcome.output == kStandardStream)
        WriteBytes(outcome.output, View(EncodeBmp(result)), out);
      else
        SaveBmp(result, outcome.output);
    } else {
      WriteBytes(outcome.output, View(ImageOf(result).Encode(format, settings.quality)), out);
    }
  } else {
    formats::TImage result = deep ? RemoveThroughTable16(*loaded.image, *steps.table16())
                                  : RemoveThroughTable(*loaded.image, BuildLevelTable(steps.decode, steps.correct));
    if (deep && !Holds16Bits(format)) result = result.Reduced8();
    NoteOutput(outcome, loaded.image->Grey(), result.HasAlpha(), format);
    outcome.errorFile = outcome.output;
    if (format == formats::TFileFormat::Bmp) {
      const TPicture picture = PictureOf(result);
      if (outcome.output == kStandardStream)
        WriteBytes(outcome.output, View(EncodeBmp(picture)), out);
      else
        SaveBmp(picture, outcome.output);
    } else {
      WriteBytes(outcome.output, View(result.Encode(format, settings.quality)), out);
    }
  }
  outcome.written = true;
}

// The message of an error, with the system's reason where the message has none of its own:
// "ストリームへの書き込みエラー (No space left on device)".
std::string Describe(const Exception& e) {
  const auto* system = dynamic_cast<const TSystemReason*>(&e);
  if (system == nullptr || system->ErrorNumber() == 0 || dynamic_cast<const EFCreateError*>(&e) != nullptr) {
    return e.Message();  // a create error's message already ends with its reason
  }
  return e.Message() + " (" + system->Reason() + ")";
}

std::string Triple(const TLevels& l) {
  std::ostringstream t;
  t << l[0] << ' ' << l[1] << ' ' << l[2];
  return t.str();
}

std::string JsonTriple(const TLevels& l) {
  std::ostringstream t;
  t << '[' << l[0] << ',' << l[1] << ',' << l[2] << ']';
  return t.str();
}

// A sample of a 16-bit picture as a level 0..255: s / 257 rounded to two decimals (never a tie),
// written without trailing zeros: 65535 -> 255, 32768 -> 127.5, 1000 -> 3.89.
std::string LevelOfSample(std::int32_t sample) {
  const std::int64_t hundredths = FloorDiv(200 * std::int64_t{sample} + 257, 514);
  const std::int64_t whole = FloorDiv(hundredths, 100);
  std::int64_t fraction = hundredths - whole * 100;
  std::string text;
  if (hundredths < 0 && fraction != 0) {
    text = "-" + std::to_string(-(whole + 1));
    fraction = 100 - fraction;
  } else {
    text = std::to_string(whole);
  }
  if (fraction != 0) {
    text += '.';
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
  }
  return text;
}

// Points as levels 0..255 whatever the picture's depth.
std::string JsonLevels(const TLevels& l, int depth) {
  if (depth == 8) return JsonTriple(l);
  return "[" + LevelOfSample(l[0]) + "," + LevelOfSample(l[1]) + "," + LevelOfSample(l[2]) + "]";
}

// How many colour levels the estimate reported: 0 up to 3 (red, green, blue).
int LevelsKnown(const TOutcome& outcome) { return outcome.reached ? static_cast<int>(*outcome.reached) : 0; }

const char* PointSource(bool detected, bool damaged) {
  return !detected ? " (typed)" : damaged ? " (detected in a damaged file)" : " (detected)";
}

void PrintText(const TSettings& settings, const TOutcome& outcome, std::ostream& out) {
  if (!outcome.loaded) return;
  out << ForTerminal(outcome.input);
  if (outcome.written) out << " -> " << ForTerminal(outcome.output);
  out << "\n  depth         " << outcome.depth << "-bit"
      << (outcome.depth == 16 ? ", the points are samples 0..65535" : "") << "\n  white point   "
      << Triple(outcome.white) << PointSource(outcome.whiteDetected, outcome.damaged) << "\n  black point   "
      << Triple(outcome.black) << PointSource(outcome.blackDetected, outcome.damaged) << "\n";
  if (settings.command == TCommand::Detect) return;
  for (const std::string& note : outcome.notes) out << "  note          " << ForTerminal(note) << "\n";
  if (outcome.reached) out << "  transparency  " << outcome.transparency << " %\n";
  if (const int levels = LevelsKnown(outcome); levels > 0) {
    out << "  colour       ";
    for (int k = 0; k < levels; ++k) out << ' ' << outcome.colour[k];
    out << "\n";
  }
}

// A file name as JSON: the name, valid UTF-8 whatever its bytes, and its bytes in hexadecimal
// when they are not UTF-8, so that a script can still find the file.
std::string JsonName(const char* key, const std::string& name) {
  std::string text = std::string(",\"") + key + "\":" + JsonString(name);
  if (!IsUtf8(name)) text += std::string(",\"") + key + "_hex\":\"" + HexBytes(name) + "\"";
  return text;
}

void PrintJson(const TSettings& settings, const TOutcome& outcome, std::ostream& out) {
  const char* command = settings.command == TCommand::Detect     ? "detect"
                        : settings.command == TCommand::Additive ? "additive"
                                                                 : "multiplicative";
  out << "{" << JsonName("input", outcome.input).substr(1) << ",\"command\":\"" << command << "\"";
  if (settings.command != TCommand::Detect) {
    out << JsonName("output", outcome.output) << ",\"written\":" << (outcome.written ? "true" : "false")
        << ",\"model\":\"" << settings.modelName << "\"";
  }
  if (outcome.loaded) {
    out << ",\"depth\":" << outcome.depth << ",\"white\":" << JsonTriple(outcome.white)
        << ",\"white_detected\":" << (outcome.whiteDetected ? "true" : "false")
        << ",\"black\":" << JsonTriple(outcome.black)
        << ",\"black_detected\":" << (outcome.blackDetected ? "true" : "false")
        << ",\"white_levels\":" << JsonLevels(outcome.white, outcome.depth)
        << ",\"black_levels\":" << JsonLevels(outcome.black, outcome.depth);
    if (outcome.damaged)
      out << ",\"detected_in_damaged_file\":" << (outcome.whiteDetected || outcome.blackDetected ? "true" : "false");
  }
  if (!outcome.warnings.empty()) {
    out << ",\"warnings\":[";
    for (std::size_t k = 0; k < outcome.warnings.size(); ++k) out << (k ? "," : "") << JsonString(outcome.warnings[k]);
    out << "]";
  }
  if (!outcome.notes.empty()) {
    out << ",\"notes\":[";
    for (std::size_t k = 0; k < outcome.notes.size(); ++k) out << (k ? "," : "") << JsonString(outcome.notes[k]);
    out << "]";
  }
  if (outcome.reached) out << ",\"transparency\":" << outcome.transparency;
  if (const int levels = LevelsKnown(outcome); levels > 0) {
    out << ",\"colour\":[";
    for (int k = 0; k < levels; ++k) out << (k ? "," : "") << outcome.colour[k];
    out << "]";
  }
  out << ",\"ok\":" << (outcome.error ? "false" : "true");
  if (outcome.error) out << ",\"error\":" << JsonString(*outcome.error);
  out << "}\n";
}

void SaveUsedPreset(const TSettings& settings, const TOutcome& outcome, const std::string& path) {
  TPreset p;
  p.model = TPresetValue<std::string>{settings.modelName, ""};
  p.gamma = TPresetValue<TTriple>{settings.gammaText, ""};
  p.max = TPresetValue<TTriple>{settings.maxText, ""};
  p.white = TPresetValue<TTriple>{LevelTexts(outcome.white), ""};
  p.black = TPresetValue<TTriple>{LevelTexts(outcome.black), ""};
  // Points of a 16-bit picture are kept as its samples; the mark tells them from levels.
  if (outcome.depth == 16) p.depth = TPresetValue<int>{16, ""};
  SavePreset(p, path);
}

// Detects or corrects one picture, keeping any failure in the outcome.
void Attempt(const TSettings& settings, TOutcome& outcome, std::ostream& out) {
  try {
    Process(settings, outcome, out);
  } catch (const Exception& e) {
    outcome.error = Describe(e);
  } catch (const std::bad_alloc&) {
    outcome.error = OutOfMemoryError().Message();
  } catch (const std::exception& e) {
    outcome.error = e.what();
  }
}

int DefaultJobs() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 1 : std::min<int>(static_cast<int>(processors), kMaxJobs);
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool showProgress) {
  TOptions options;
  TSettings settings;
  std::vector<std::string> outputs;
  try {
    options = ParseArguments(args);
    if (options.help) {
      out << HelpText();
    } else if (options.version) {
      out << "detint-cli " DETINT_VERSION "\n";
    }
    if (options.help || options.version) {
      out.flush();
      return out ? 0 : 1;
    }
    settings = Settle(options);
    outputs = PlanOutputs(options);
  } catch (const EUsage& e) {
    err << "detint-cli: " << ForTerminal(e.what()) << "\n(detint-cli --help lists the commands and options)\n";
    return 2;
  }

  // When the picture goes to standard output, the results go to standard error.
  const bool pictureToStdout = options.output && *options.output == kStandardStream;
  std::ostream& report = pictureToStdout ? err : out;
  const bool progress = showProgress && !options.quiet && !pictureToStdout && options.inputs.size() > 1;

  int failed = 0;
  bool presetSaved = false, presetFailed = false;
  const std::size_t n = options.inputs.size();
  std::vector<TOutcome> outcomes(n);
  for (std::size_t k = 0; k < n; ++k) {
    outcomes[k].input = options.inputs[k];
    outcomes[k].errorFile = outcomes[k].input;
    if (!outputs.empty()) outcomes[k].output = outputs[k];
  }

  // With more than one job, workers take the pictures in input order and this thread reports
  // each as soon as it and all before it are done, so the output is the same as with one job.
  const std::size_t jobs =
      std::min<std::size_t>(n, static_cast<std::size_t>(options.jobs > 0 ? options.jobs : DefaultJobs()));
  std::mutex lock;
  std::condition_variable doneChanged;
  std::vector<char> done(n, 0);
  std::size_t next = 0;
  std::vector<std::thread> workers;
  formats::SetThreadsPerPicture(jobs > 1 ? 1 : 0);
  if (jobs > 1) {
    for (std::size_t w = 0; w < jobs; ++w) {
      workers.emplace_back([&] {
        for (;;) {
          std::size_t k;
          {
            std::lock_guard<std::mutex> guard(lock);
            if (next == n) return;
            k = next++;
          }
          Attempt(settings, outcomes[k], out);
          std::lock_guard<std::mutex> guard(lock);
          done[k] = 1;
          doneChanged.notify_all();
        }
      });
    }
  }

  for (std::size_t k = 0; k < n; ++k) {
    TOutcome& outcome = outcomes[k];
    if (progress)
      err << "\r\x1b[K"
          << "picture " << k + 1 << " of " << n << ": " << ForTerminal(outcome.input) << std::flush;
    if (jobs > 1) {
      std::unique_lock<std::mutex> guard(lock);
      doneChanged.wait(guard, [&] { return done[k] != 0; });
    } else {
      Attempt(settings, outcome, out);
    }
    if (progress) err << "\r\x1b[K" << std::flush;
    if (outcome.error) ++failed;
    for (const std::string& warning : outcome.warnings)
      err << ForTerminal(outcome.input) << ": " << ForTerminal(warning) << "\n";
    if (!options.quiet) {
      if (options.json)
        PrintJson(settings, outcome, report);
      else
        PrintText(settings, outcome, report);
      report.flush();
    }
    if (outcome.error) err << ForTerminal(outcome.errorFile) << ": " << ForTerminal(*outcome.error) << "\n";

    if (options.savePreset && !presetSaved && !presetFailed && outcome.written) {
      try {
        SaveUsedPreset(settings, outcome, *options.savePreset);
        presetSaved = true;
      } catch (const Exception& e) {
        presetFailed = true;
        err << "detint-cli: the preset was not saved: " << ForTerminal(*options.savePreset) << ": "
            << ForTerminal(Describe(e)) << "\n";
      }
    }
  }
  for (std::thread& worker : workers) worker.join();
  if (options.savePreset && !presetSaved && !presetFailed) {
    presetFailed = true;
    err << "detint-cli: the preset was not saved: " << ForTerminal(*options.savePreset)
        << ": no picture was corrected\n";
  }

  errno = 0;
  out.flush();
  if (!out) {
    const int error = errno;
    err << "detint-cli: cannot write to standard output" << (error ? std::string(": ") + std::strerror(error) : "")
        << "\n";
    return 1;
  }
  return failed || presetFailed ? 1 : 0;
}

}  // namespace detint::cli
