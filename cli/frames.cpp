// The frames of a run: read, combined and smoothed once, then each picture corrected with them.
#include "cli/frames.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include "cli/json.h"
#include "cli/picture_io.h"
#include "cli/process.h"
#include "cli/utf8.h"
#include "formats/picture_reader.h"
#include "formats/picture_writer.h"
#include "picture/errors.h"

namespace detint::cli {

namespace {

// Reads the white and black frames once, reduces each kind to one smoothed median grid, then
// corrects pictures against those grids. The constructor does all the frame work, in the order
// read, combine, smooth, check the range, and throws when the frames cannot serve. Attempt runs
// Process for one picture; both are const, so the grids stay as the constructor left them from one
// picture to the next. What Process learns goes into the outcome as it goes along, and PrintText
// and PrintJson build their reports from that, even when the work stopped halfway.
TText FrameName(bool white, const std::string& name) {
  return white ? Tr("the white frame \"%1\"", name) : Tr("the black frame \"%1\"", name);
}

TText ChannelName(int c) { return c == 0 ? Tr("red") : c == 1 ? Tr("green") : Tr("blue"); }

// Up to six significant digits without trailing zeros: 40.0 gives "40" and 2.50 gives "2.5".
// PrintJson writes the result without quotes, as a number.
std::string Sigma(double sigma) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", sigma);
  return text;
}

// The frames' names as a JSON list.
std::string JsonNames(const std::vector<std::string>& names) {
  std::string text = "[";
  for (std::size_t k = 0; k < names.size(); ++k) text += (k ? "," : "") + JsonString(names[k]);
  return text + "]";
}

// Names joined by ", " for the text report, each passed through ForTerminal; the JSON report takes
// the raw names through JsonNames instead.
std::string TextNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + ForTerminal(name);
  return text;
}

struct TReadFrame {
  std::string name;
  TFrameLight light;
};

// One frame read whole in its own light; the errors of the read name it.
TReadFrame ReadFrame(const TSettings& settings, const std::string& name, bool white, int& depth,
                     std::vector<std::string>& warnings) {
  // Built before the try block because the catch below needs it to name the frame.
  const TText what = FrameName(white, name);
  try {
    const formats::TProbe probe = ProbeInput(name);
    const std::unique_ptr<formats::TPictureReader> reader = formats::TPictureReader::Open(probe);
    TReadNotes notes;
    formats::TPicture picture = reader->ReadWhole(ReadLimits(settings), notes);
    // A frame cut short is refused, while Process only warns about such a picture: the missing
    // rows of a frame would spoil the correction of every picture.
    if (notes.pixelDataShort) throw removal::EFrameError(Tr("its pixel data ends early"));
    // Has to come before the clipping test: with no pixels, zero clipped samples would equal zero
    // pixels and an empty white frame would be reported as clipped.
    if (picture.Width() == 0 || picture.Height() == 0) throw removal::EFrameError(Tr("it holds no pixel"));
    // Collected apart first, so that each warning can be given the frame's name before it joins
    // those of the run.
    std::vector<std::string> lightWarnings;
    const removal::TLight light = removal::PictureLight({settings.modelName, settings.model, settings.params},
                                                        picture.DeclaredLight(), picture.Grey(), lightWarnings);
    for (const std::string& w : lightWarnings) warnings.push_back(Say(Tr("%1: %2", what, w)));
    // Keeps the lowest depth over the frames: depths of 16, 8 and 16 leave 8. It must be read
    // here, before the picture is moved into FrameLight.
    depth = std::min(depth, picture.BitsPerSample());
    std::array<std::uint64_t, 3> clipped{};
    TReadFrame frame{name, removal::FrameLight(std::move(picture), light, clipped)};
    // Both factors are widened before multiplying, so that a large frame does not overflow int.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(frame.light.width) * static_cast<std::uint64_t>(frame.light.height);
    // The loop body runs for white frames only; the clipped counts of a black frame are not looked
    // at.
    for (int c = 0; c < 3 && white; ++c) {
      // A white frame at the top of its scale tells only that the card was brighter than the
      // frame could hold, nothing of the cast.
      if (clipped[c] == pixels) {
        throw removal::EFrameError(
            Tr("it is clipped: every %1 sample is at full level, which tells nothing of the cast", ChannelName(c)));
      }
      // Partial clipping is a warning, not an error: in a frame of 100 x 100 pixels, 10000 clipped
      // red samples throw above, while 9999 come here.
      if (clipped[c] != 0) {
        warnings.push_back(
            Say(Tr("%1: %2 %3 samples are at full level (clipped); the pixels under them come out too bright", what,
                   clipped[c], ChannelName(c))));
      }
    }
    return frame;
  } catch (const Exception& e) {
    // Failures of the read and the refusals above leave as one error type with the frame's name in
    // front, as in: the white frame "a.tif": it holds no pixel.
    throw removal::EFrameError(Tr("%1: %2", what, Describe(e)));
  }
}

// The frames of one kind, all of one size, by their median.
TFrameLight Combined(std::vector<TReadFrame> frames) {
  // The lights are moved out of the frames rather than copied, since a full-size frame is large;
  // the names are dropped here.
  std::vector<TFrameLight> lights;
  for (TReadFrame& f : frames) lights.push_back(std::move(f.light));
  return MedianFrame(std::move(lights));
}

}  // namespace

// Needs at least one white frame: the whites are combined without a test for an empty list, the
// blacks only when there are some. depth_ starts at 16 and is lowered by ReadFrame.
TFrames::TFrames(const TSettings& settings, const TOptions& options, int threads, std::vector<std::string>& warnings)
    : white_(options.whiteFrames), black_(options.blackFrames), blur_(settings.frameBlur), threads_(threads) {
  frames_.kind =
      settings.command == TCommand::Additive ? removal::TRemovalKind::Additive : removal::TRemovalKind::Multiplicative;
  std::vector<TReadFrame> whites, blacks;
  int width = 0, height = 0;
  std::optional<TText> firstName;
  const auto read = [&](const std::string& name, bool white, std::vector<TReadFrame>& into) {
    TReadFrame f = ReadFrame(settings, name, white, depth_, warnings);
    // The first frame read, a white one, sets the size for all others, black ones included. A
    // black frame of 6000 x 3999 after a white one of 6000 x 4000 throws, and the message names
    // both.
    if (!firstName) {
      firstName = FrameName(white, name);
      width = f.light.width;
      height = f.light.height;
    } else if (f.light.width != width || f.light.height != height) {
      throw removal::EFrameError(Tr("%1 is %2 x %3 pixels and %4 %5 x %6", FrameName(white, name), f.light.width,
                                    f.light.height, *firstName, width, height));
    }
    into.push_back(std::move(f));
  };
  // Each kind is combined and smoothed, then kept as its grid before the next is read.
  const int step = FrameGridStep(blur_);
  // Takes the frames over, so their full-size lights are released once combined. The light is
  // smoothed in place before the grid is made from it, and both the smoothing and the grid step
  // follow from the same blur.
  const auto grid = [&](std::vector<TReadFrame>&& frames) {
    TFrameLight light = Combined(std::move(frames));
    SmoothFrame(light, blur_, threads_);
    return TFrameGrid(light, step);
  };
  for (const std::string& name : white_) read(name, true, whites);
  frames_.white = grid(std::move(whites));
  for (const std::string& name : black_) read(name, false, blacks);
  // Without black frames this member stays unset, which also selects the wording of the error
  // below.
  if (!blacks.empty()) frames_.black = grid(std::move(blacks));
  // Counted once both grids are in place, as the range depends on white and black together. If the
  // count equals the number of pixels, nothing could be corrected and the run stops; a smaller
  // count is only a warning.
  const std::uint64_t unranged = removal::UnrangedPixels(frames_);
  if (unranged == static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height)) {
    throw removal::EFrameError(frames_.black
                                   ? Tr("the white and black frames leave no range at any pixel (white not "
                                        "above black by 1/512 of full light): is the white frame a black one?")
                                   : Tr("the white frame is black at every pixel: it leaves no range"));
  }
  if (unranged != 0) {
    warnings.push_back(
        Say(Tr("the frames leave no range at %1 pixels (white not above black by 1/512 of full light); "
               "those pixels of every picture are left as they were",
               unranged)));
  }
}

// Process fills the same outcome that KeepingFailure is given, so what it stored before a failure
// is still there for the reports.
void TFrames::Attempt(const TSettings& settings, TOutcome& outcome, std::ostream& out) const {
  KeepingFailure(outcome, [&] { Process(settings, outcome, out); });
}

void TFrames::Process(const TSettings& settings, TOutcome& outcome, std::ostream& out) const {
  const formats::TProbe probe = ProbeInput(outcome.input);
  const std::unique_ptr<formats::TPictureReader> reader = formats::TPictureReader::Open(probe);
  TReadNotes notes;
  formats::TPicture loaded = reader->ReadWhole(ReadLimits(settings), notes);
  outcome.depth = loaded.BitsPerSample();
  // Set as soon as the read has succeeded: without it PrintText prints nothing and PrintJson
  // leaves out the depth.
  outcome.loaded = true;
  WarnOfPages(settings, outcome, loaded.Pages());
  // A picture cut short is still corrected and written; it is marked as damaged and the user is
  // warned.
  if (notes.pixelDataShort) {
    outcome.damaged = true;
    outcome.warnings.push_back(
        Say(Tr("pixel data ends early; the rest reads as black or the first colour of the table")));
  }
  // The greyness and the metadata names are taken now because CorrectFlat consumes the picture,
  // and both are needed after it.
  const bool grey = loaded.Grey();
  const std::vector<std::string> metadata = loaded.MetadataNames();
  const removal::TLight light = removal::PictureLight({settings.modelName, settings.model, settings.params},
                                                      loaded.DeclaredLight(), grey, outcome.warnings);
  outcome.model = light.name;
  outcome.profileDescription = light.description;
  // Noted only when the frames are coarser than the picture: frames of 8 bits with a picture of
  // 16. Deeper or equal frames give no note.
  if (depth_ < outcome.depth) {
    outcome.notes.push_back(
        Say(Tr("the frames have 8 bits per sample and the picture 16: their light is as fine as their levels")));
  }
  const formats::TFileFormat format = OutputFormat(settings, outcome.output, probe.WrittenFormat());
  removal::TFlatResult result = removal::CorrectFlat(std::move(loaded), frames_, light, threads_);
  // Stored even when it is zero, so that the reports can tell a correction that left no pixel out
  // from one that did not take place.
  outcome.unranged = result.unranged;
  if (result.unranged != 0) {
    outcome.warnings.push_back(
        Say(Tr("%1 pixels where the frames leave no range are left as they were", result.unranged)));
  }
  formats::TPicture written = std::move(result.picture).ForFormat(format);
  // Has to precede the write, which takes the picture over and with it the answer about alpha.
  NoteOutput(outcome, grey, written.HasAlpha(), format);
  if (format == formats::TFileFormat::Bmp && !written.Bmp()) WarnOfDroppedMetadata(outcome, metadata);
  // Set right before the write, so that a failure from here on is put down to the output; earlier
  // failures leave the field as it was.
  outcome.errorFile = outcome.output;
  formats::WritePicture(std::move(written), format, settings.quality,
                        {outcome.output, outcome.output == kStandardStream ? &out : nullptr});
  // Reached only when WritePicture returns without throwing, so a failed write is reported as not
  // written.
  outcome.written = true;
}

void TFrames::PrintText(const TOutcome& outcome, std::ostream& out) const {
  if (!outcome.loaded) return;
  out << ForTerminal(outcome.input);
  if (outcome.written) out << " -> " << ForTerminal(outcome.output);
  out << "\n" << Say(Tr("  depth         %1-bit", outcome.depth)) << "\n";
  if (!outcome.model.empty()) {
    // With a profile the description is added to the word, as in "profile: sRGB"; other model
    // names are shown as they stand.
    const TText model = outcome.model == "profile"
                            ? Tr("%1: %2", outcome.model, ForTerminal(outcome.profileDescription))
                            : TText::Literal(outcome.model);
    out << Say(Tr("  model         %1", model)) << "\n";
  }
  for (const std::string& note : outcome.notes) out << Say(Tr("  note          %1", ForTerminal(note))) << "\n";
  out << Say(Tr("  white frame   %1", TextNames(white_))) << "\n";
  if (!black_.empty()) out << Say(Tr("  black frame   %1", TextNames(black_))) << "\n";
  out << Say(Tr("  frame blur    %1 px", Sigma(blur_))) << "\n";
  // Tests whether there is a count, not whether it is above zero, so a corrected picture with none
  // shows 0 pixels.
  if (outcome.unranged) out << Say(Tr("  no range      %1 pixels left as they were", *outcome.unranged)) << "\n";
}

void TFrames::PrintJson(const TSettings& settings, const TOutcome& outcome, std::ostream& out) const {
  // One object on one line, written for failed pictures too. If the failure came before the
  // picture's model was known, the model asked for in the settings stands in for it.
  out << "{\"input\":" << JsonString(outcome.input) << ",\"command\":\""
      << (settings.command == TCommand::Additive ? "additive" : "multiplicative")
      << "\",\"output\":" << JsonString(outcome.output) << ",\"written\":" << (outcome.written ? "true" : "false")
      << ",\"model\":\"" << (outcome.model.empty() ? settings.modelName : outcome.model) << "\"";
  if (outcome.model == "profile") out << ",\"profile_description\":" << JsonString(outcome.profileDescription);
  if (outcome.loaded) out << ",\"depth\":" << outcome.depth;
  out << ",\"white_frames\":" << JsonNames(white_);
  if (!black_.empty()) out << ",\"black_frames\":" << JsonNames(black_);
  out << ",\"frame_blur\":" << Sigma(blur_);
  if (outcome.unranged) out << ",\"unranged_pixels\":" << *outcome.unranged;
  // Both lists are written alike, and an empty one leaves out its key altogether rather than
  // giving an empty array.
  for (const auto& [key, list] : {std::pair{"warnings", &outcome.warnings}, std::pair{"notes", &outcome.notes}}) {
    if (list->empty()) continue;
    out << ",\"" << key << "\":[";
    for (std::size_t k = 0; k < list->size(); ++k) out << (k ? "," : "") << JsonString((*list)[k]);
    out << "]";
  }
  // Depends on the error alone: warnings, even that of a damaged picture, leave it true.
  out << ",\"ok\":" << (outcome.error ? "false" : "true");
  if (outcome.error) out << ",\"error\":" << JsonString(*outcome.error);
  out << "}\n";
}

}  // namespace detint::cli
