// Picture files read and written through the formats layer, and files corrected through
// detint-cli's own steps: its option parsing, its settings and its processing of one picture.
#include "detint/files.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "cli/options.h"
#include "cli/outcome.h"
#include "cli/process.h"
#include "cli/report.h"
#include "cli/roll.h"
#include "cli/run_files.h"
#include "cli/settings.h"
#include "detint/error.h"
#include "formats/file_format.h"
#include "formats/picture.h"
#include "formats/picture_reader.h"
#include "formats/picture_writer.h"
#include "formats/probe.h"
#include "formats/vips/vips_client.h"
#include "library/errors.h"
#include "picture/bmp_reader.h"
#include "picture/memory.h"
#include "removal/roll_pool.h"

namespace detint::lib {

namespace {

// The options that shape a whole run of detint-cli rather than one file.
constexpr const char* kRunOptions[] = {"out-dir", "jobs", "json", "quiet", "save-preset", "help", "version"};

// Repeats each pixel's first band as red, green and blue; with 4 channels the second band becomes
// alpha, so {90, 255} turns into {90, 90, 90, 255}. Asking for 4 channels needs at least 2 bands,
// as s[1] is read.
template <typename Sample>
void ExpandGrey(const std::vector<Sample>& from, int bands, std::vector<Sample>& to, int channels) {
  const std::size_t pixels = from.size() / static_cast<std::size_t>(bands);
  to.resize(pixels * static_cast<std::size_t>(channels));
  for (std::size_t k = 0; k < pixels; ++k) {
    const Sample* s = &from[k * bands];
    Sample* d = &to[k * channels];
    d[0] = d[1] = d[2] = s[0];
    if (channels == 4) d[3] = s[1];
  }
}

}  // namespace

// The view borrows the vector that bits selects and copies nothing: it is good only while this
// picture lives and that vector is not resized. Any bits other than 8 selects samples16.
ImageView Picture::View() {
  void* data = bits == 8 ? static_cast<void*>(samples8.data()) : static_cast<void*>(samples16.data());
  return ImageView{data, width, height, channels, bits};
}

// Grey pictures are widened here, so a caller gets 3 or 4 channels and never 1 or 2. Failures
// while probing, opening or decoding go through Translated.
Picture ReadPicture(const std::string& path) {
  return Translated([&] {
    const formats::TProbe probe = formats::TProbe::Of(path);
    const std::unique_ptr<formats::TPictureReader> reader = formats::TPictureReader::Open(probe);
    TReadNotes notes;
    const formats::TPicture read =
        reader->ReadWhole(formats::TReadLimits{formats::kDefaultMaxPixels, &AvailableMemoryNow}, notes);
    const formats::TSampleRaster samples = read.AsSamples();
    Picture p;
    p.width = static_cast<std::size_t>(samples.Width());
    p.height = static_cast<std::size_t>(samples.Height());
    p.bits = samples.BitsPerSample();
    // Set before the samples are taken over, because ExpandGrey sizes its output by it: grey alone
    // gives 3 channels, grey with alpha 4.
    p.channels = samples.HasAlpha() ? 4 : 3;
    p.icc = samples.IccProfile();
    // Only the vector that matches bits is filled, the one View() will point at; the other stays
    // empty.
    if (p.bits == 8) {
      if (samples.Grey())
        ExpandGrey(samples.Samples8(), samples.Bands(), p.samples8, p.channels);
      else
        p.samples8 = samples.Samples8();
    } else {
      if (samples.Grey())
        ExpandGrey(samples.Samples16(), samples.Bands(), p.samples16, p.channels);
      else
        p.samples16 = samples.Samples16();
    }
    return p;
  });
}

// The view is checked first, since the steps below read through its data pointer and narrow its
// size. The quality is checked before the format is known, so a value outside 1 to 100 is refused
// for every format.
void WritePicture(const std::string& path, const ImageView& image, int quality) {
  CheckImage(image);
  if (quality < 1 || quality > 100) throw std::invalid_argument("the JPEG quality goes from 1 to 100");
  Translated([&] {
    const std::optional<formats::TFileFormat> format = formats::FormatOfName(path);
    if (!format) throw Error(Say(Tr("the file name has no extension to tell its format: %1", path)));
    // CheckImage has bounded both sides by the largest int, so these casts lose nothing.
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    // The raster takes a vector of its own, so the caller's pixels are copied and left unchanged.
    // The end pointer counts samples, not bytes, which is why data is cast to the sample type
    // before the addition.
    formats::TSampleRaster samples =
        image.bits == 8
            ? formats::TSampleRaster::FromSamples(
                  w, h, image.channels,
                  std::vector<std::uint8_t>(static_cast<const std::uint8_t*>(image.data),
                                            static_cast<const std::uint8_t*>(image.data) + image.Samples()))
            : formats::TSampleRaster::FromSamples16(
                  w, h, image.channels,
                  std::vector<std::uint16_t>(static_cast<const std::uint16_t*>(image.data),
                                             static_cast<const std::uint16_t*>(image.data) + image.Samples()));
    formats::WritePicture(formats::TPicture(std::move(samples)).ForFormat(*format), *format, quality, {path, nullptr});
    return 0;
  });
}

namespace {

// detint-cli's command line for correcting src into dst with these options, checked as CorrectFile says.
std::vector<std::string> CommandLine(Removal kind, const std::string& src, const std::string& dst,
                                     const std::vector<FileOption>& options, bool roll = false) {
  // The removal comes first, then the options, then the files: an option "name" with value "5"
  // gives additive --name 5 -- src dst.
  std::vector<std::string> args{kind == Removal::Additive ? "additive" : "multiplicative"};
  // A picture of a roll is parsed and checked as detint-cli's --roll parses and checks it.
  if (roll) args.push_back("--roll");
  // Options keep the caller's order, and a repeated one is passed on twice, for the parser to
  // judge.
  for (const auto& [name, value] : options) {
    for (const char* run : kRunOptions) {
      if (name == run) throw Error(Say(Tr("--%1 applies to a run of detint-cli, not to one file", name)));
    }
    // A name that is an option's value or a file would change what the command line says.
    if (name.empty() || name[0] == '-' || name.find('=') != std::string::npos)
      throw Error(Say(Tr("not an option name: '%1'", name)));
    // Name and value go in as separate arguments, so a value holding spaces or "=" stays whole. An
    // option without a value adds its name alone.
    args.push_back("--" + name);
    if (value) args.push_back(*value);
  }
  if (src == cli::kStandardStream || dst == cli::kStandardStream)
    throw Error(Say(Tr("files are corrected from a file into a file: \"-\" (standard input or output) is not one")));
  // After "--", src and dst are files whatever their names look like.
  args.insert(args.end(), {"--", src, dst});
  return args;
}

// The settings of the command line, and the outcome of its one file before it is attempted.
void Settle(const std::vector<std::string>& args, const std::string& src, cli::TSettings& settings,
            cli::TOutcome& outcome) {
  std::vector<std::string> outputs;
  try {
    const cli::TOptions parsed = cli::ParseArguments(args);
    settings = cli::Settle(parsed);
    outputs = cli::PlanOutputs(parsed);
  } catch (const cli::EUsage& e) {
    // A usage error becomes an Error here, with its own text; the Translated around the callers
    // then lets it through as it is.
    throw Error(Say(e.Text()));
  }
  // Callers put errorFile in front of an error's text, so a failure names the input unless a later
  // step sets another file.
  outcome.input = src;
  outcome.errorFile = src;
  // The command line holds one input, so its output is the first planned. An empty plan would make
  // at() throw rather than read past the end.
  outcome.output = outputs.at(0);
  const std::string backups = cli::LeftoverBackupsOf(outcome.output);
  if (!backups.empty())
    outcome.warnings.push_back(
        Say(Tr("an earlier save into the output was interrupted; what it held before stays in %1", backups)));
  // The formats layer gets its limits through this call, not through an argument of the attempt,
  // so Settle has to run before the picture is read.
  formats::SetReadLimits(cli::ReadLimits(settings));
}

// PrintJson ends its record for a stream; one trailing newline is dropped here so that the caller
// gets the bare record. The test for empty comes first because back() needs a character.
std::string JsonRecord(const cli::TSettings& settings, const cli::TOutcome& outcome, const std::string& extra = {}) {
  std::ostringstream json;
  cli::PrintJson(settings, outcome, json, extra);
  std::string record = json.str();
  if (!record.empty() && record.back() == '\n') record.pop_back();
  return record;
}

removal::TRemovalKind KindOf(Removal kind) {
  return kind == Removal::Additive ? removal::TRemovalKind::Additive : removal::TRemovalKind::Multiplicative;
}

// A cast given from outside (a RollEstimate or a pool that travelled) as the roll takes it: its
// figures are finite numbers, as an estimate gives them.
removal::TRollCast CastOf(const RollCast& cast) {
  // Only NaN and the infinities are refused: a finite transparency below 0 or above 100 passes on
  // to the roll.
  const auto finite = [](double v) { return std::isfinite(v); };
  if (!finite(cast.transparency) || !finite(cast.colour[0]) || !finite(cast.colour[1]) || !finite(cast.colour[2]))
    throw std::invalid_argument("a roll's cast is made of finite numbers");
  return removal::TRollCast{cast.transparency, cast.colour};
}

// Whatever is neither Pool nor Own becomes Skip.
cli::TRollFlagged FlaggedOf(RollFlagged f) {
  return f == RollFlagged::Pool  ? cli::TRollFlagged::Pool
         : f == RollFlagged::Own ? cli::TRollFlagged::Own
                                 : cli::TRollFlagged::Skip;
}

}  // namespace

// Builds the command line, settles it and attempts the one file. The attempt leaves its failure in
// the outcome, so it has to be turned into an Error here; otherwise a failed file would come back
// as a report.
FileReport CorrectFile(Removal kind, const std::string& src, const std::string& dst,
                       const std::vector<FileOption>& options) {
  const std::vector<std::string> args = CommandLine(kind, src, dst, options);
  return Translated([&] {
    cli::TSettings settings;
    cli::TOutcome outcome;
    Settle(args, src, settings, outcome);
    // The attempt wants a stream to print to; the text is dropped, as the report is made from the
    // outcome.
    std::ostringstream unused;
    cli::Attempt(settings, outcome, unused);
    if (outcome.error) throw Error(Say(Tr("%1: %2", outcome.errorFile, *outcome.error)));
    return FileReport{JsonRecord(settings, outcome), outcome.warnings};
  });
}

// Unlike in CorrectFile, a failed attempt is returned in e.error with estimated left unset, so a
// caller going through a roll can carry on. Bad options still throw, from CommandLine or Settle.
RollEstimate EstimateFile(Removal kind, const std::string& src, const std::string& dst,
                          const std::vector<FileOption>& options) {
  const std::vector<std::string> args = CommandLine(kind, src, dst, options, true);
  return Translated([&] {
    cli::TSettings settings;
    cli::TOutcome outcome;
    Settle(args, src, settings, outcome);
    // Has to follow Settle, which assigns the whole settings and would overwrite it.
    settings.estimateOnly = true;
    std::ostringstream unused;
    cli::Attempt(settings, outcome, unused);
    RollEstimate e;
    e.kind = kind;
    // Copied before the error is looked at, so a failed estimate keeps its warnings too.
    e.warnings = outcome.warnings;
    // A missing estimate counts as a failure even without an error; the message then has nothing
    // after the file name.
    if (outcome.error || !outcome.estimate) {
      e.error = Say(Tr("%1: %2", outcome.errorFile, outcome.error.value_or(std::string())));
      return e;
    }
    e.estimated = true;
    // This is the removal layer's CastOf, which takes the figures from an estimate, not the one
    // above that checks a caller's cast.
    const removal::TRollCast cast = removal::CastOf(*outcome.estimate);
    e.transparency = cast.t;
    e.colour = cast.colour;
    return e;
  });
}

// Entry j of casts, distance, flagged and figures belongs to the same picture. A picture without a
// cast keeps its empty place, since dropping it would shift the ones after it.
RollPool PoolRoll(Removal kind, const std::vector<std::optional<RollCast>>& casts) {
  const removal::TRemovalKind k = KindOf(kind);
  std::vector<std::optional<removal::TRollCast>> own(casts.size());
  for (std::size_t j = 0; j < casts.size(); ++j) {
    if (casts[j]) own[j] = CastOf(*casts[j]);
  }
  return Translated([&] {
    const removal::TRollPooling pooling = removal::PoolRoll(own, k);
    RollPool pool;
    if (pooling.pool) pool.cast = RollCast{pooling.pool->t, pooling.pool->colour};
    pool.distance = pooling.distance;
    pool.flagged = pooling.flagged;
    pool.spread = pooling.spread;
    // Stays true while each cast present is flagged; empty places do not count. For {a, none, b},
    // flags on a and b give true, a flag on a alone gives false, and a roll without casts gives
    // true.
    bool all = true;
    for (std::size_t j = 0; j < own.size(); ++j) {
      all = all && (!own[j] || pooling.flagged[j]);
      pool.figures.push_back(own[j] ? removal::FiguresOf(*own[j], k) : removal::TRollFigures{});
    }
    pool.warnings = cli::TRoll::Warnings(pooling.pool.has_value(), all);
    return pool;
  });
}

// Corrects one picture of a roll without the others at hand: the pool, and this picture's distance
// and flag, are taken from place instead of being worked out again.
RollFileReport CorrectFileInRoll(Removal kind, const std::string& src, const std::string& dst,
                                 const std::vector<FileOption>& options, const RollPlace& place) {
  const std::vector<std::string> args = CommandLine(kind, src, dst, options, true);
  const removal::TRollCast pool = CastOf(place.pool);
  if (!std::isfinite(place.distance)) throw std::invalid_argument("a distance from a roll's pool is a finite number");
  return Translated([&] {
    cli::TSettings settings;
    cli::TOutcome outcome;
    Settle(args, src, settings, outcome);
    // The roll is built around this single outcome, so index 0 below is this picture. It needs the
    // settings and outcome that Settle has filled.
    const cli::TRoll roll(settings, FlaggedOf(place.flaggedGet), outcome, pool, place.distance, place.flagged);
    std::ostringstream unused;
    roll.Attempt(0, outcome, unused);
    if (outcome.error) throw Error(Say(Tr("%1: %2", outcome.errorFile, *outcome.error)));
    RollFileReport r;
    r.json = JsonRecord(settings, outcome, roll.JsonFields(0));
    r.warnings = outcome.warnings;
    r.written = outcome.written;
    // The pool's points and colour are filled in only when the roll has them in this picture's
    // light; read poolInLight before relying on them.
    if (const auto p = roll.PoolInLight(0)) {
      r.poolInLight = true;
      r.poolWhite = {p->white[0], p->white[1], p->white[2]};
      r.poolBlack = {p->black[0], p->black[1], p->black[2]};
      r.poolTransparency = p->transparency;
      r.poolColour = {p->colour[0], p->colour[1], p->colour[2]};
    }
    r.model = roll.First(0).model;
    r.depth = roll.First(0).depth;
    return r;
  });
}

}  // namespace detint::lib
