// The command line of detint-cli: what a run asks for, parsed from its arguments.
#include "cli/options.h"

#include <algorithm>
#include <cctype>

#include "cli/refused_options.h"

namespace detint::cli {

namespace {

// Turns the argument list into a TOptions, throwing EUsage with a message for the user at the
// first thing it cannot accept. ParseArguments first walks the arguments, storing option values
// and setting the other words aside, then takes the first of those words as the command and the
// rest as file names. Checks that involve several options come last, because options may stand
// before or after the command. Some values, such as the triples, are kept as text here and not
// checked as numbers.
std::string Lower(std::string text) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which bytes
  // above 127 can have as plain char.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A whole number from low to high, written in decimal digits only.
int WholeNumber(const std::string& option, const std::string& text, int low, int high) {
  // Nine digits at most keep stoi within int, as 999999999 is below 2147483647. Signs, spaces and
  // empty text fail the test and become -1, which is refused as long as low is not negative.
  const bool digits = !text.empty() && text.size() <= 9 &&
                      std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
  const int value = digits ? std::stoi(text) : -1;
  if (value < low || value > high) {
    throw EUsage(Tr("%1 takes a whole number from %2 to %3, not \"%4\"", option, low, high, text));
  }
  return value;
}

}  // namespace

// The parts are returned as text, unchecked: "1,,3" gives an empty middle part.
TTriple SplitTriple(const std::string& option, const std::string& text) {
  TTriple parts;
  std::size_t start = 0;
  for (int c = 0; c < 3; ++c) {
    const std::size_t end = text.find(',', start);
    // A comma must follow the first two parts and must not follow the third. "1,2" fails at the
    // second part, where no comma is found, and "1,2,3,4" at the third, where one is.
    if ((c < 2) == (end == std::string::npos)) {
      throw EUsage(Tr("%1 takes three values R,G,B separated by commas, not \"%2\"", option, text));
    }
    parts[c] = text.substr(start, c < 2 ? end - start : std::string::npos);
    start = end + 1;
  }
  return parts;
}

// When an option is repeated the last value counts, except for --patch, --white-frame and
// --black-frame, which collect their values in order.
TOptions ParseArguments(const std::vector<std::string>& args) {
  TOptions options;
  std::vector<std::string> positional;
  for (std::size_t k = 0; k < args.size(); ++k) {
    std::string a = args[k];
    // "--name=value" is "--name value".
    std::optional<std::string> attached;
    if (a.rfind("--", 0) == 0) {
      // Split at the first equals sign only, so "--preset=a=b" has the value "a=b". "--preset="
      // has an empty value, which is not the same as a missing one.
      const std::size_t eq = a.find('=');
      if (eq != std::string::npos) {
        attached = a.substr(eq + 1);
        a.resize(eq);
      }
    }
    bool usedValue = false;
    // Gives the attached value or else steps k on to the next argument, so the loop does not see
    // that one again. The next argument is taken whatever it looks like: "--preset --json" names a
    // preset "--json". Call it once per option, since a second call could consume another
    // argument.
    auto value = [&]() -> std::string {
      usedValue = true;
      if (attached) return *attached;
      if (k + 1 >= args.size()) throw EUsage(Tr("%1 needs a value", a));
      return args[++k];
    };
    if (a == "--help") {
      options.help = true;
    } else if (a == "--version") {
      options.version = true;
    } else if (a == "--json") {
      options.json = true;
    } else if (a == "--quiet") {
      options.quiet = true;
    } else if (a == "--force") {
      options.force = true;
    } else if (a == "--stream") {
      // Files are always read a few rows at a time where they can be; kept for older scripts.
    } else if (a == "--model") {
      const std::string m = Lower(value());
      if (m != "auto" && m != "profile" && m != "srgb" && m != "gamma")
        throw EUsage(Tr("--model is auto, profile, srgb or gamma, not \"%1\"", m));
      options.model = m;
    } else if (a == "--gamma") {
      options.gamma = SplitTriple(a, value());
    } else if (a == "--max") {
      options.max = SplitTriple(a, value());
    } else if (a == "--white") {
      options.white = SplitTriple(a, value());
    } else if (a == "--black") {
      options.black = SplitTriple(a, value());
    } else if (a == "--clip") {
      options.clip = value();
    } else if (a == "--detect") {
      const std::string d = Lower(value());
      if (d != "extremes" && d != "robust") throw EUsage(Tr("--detect is extremes or robust, not \"%1\"", d));
      options.detect = d;
    } else if (a == "--patch") {
      options.patches.push_back(value());
    } else if (a == "--patches") {
      options.patchesFile = value();
    } else if (a == "--chart") {
      options.chart = value();
    } else if (a == "--chart-at") {
      options.chartAt = value();
    } else if (a == "--preset") {
      options.preset = value();
    } else if (a == "--save-preset") {
      options.savePreset = value();
    } else if (a == "--out-dir") {
      options.outDir = value();
    } else if (a == "--format") {
      const std::string name = value();
      options.format = formats::ParseFormat(name);
      if (!options.format) {
        throw EUsage(Tr("--format is bmp, png, jpg, jpeg, tif, tiff or webp, not \"%1\"", name));
      }
    } else if (a == "--quality") {
      options.quality = WholeNumber(a, value(), 1, 100);
    } else if (a == "--max-pixels") {
      const std::string text = value();
      // Eighteen digits at most fit in 64 bits, so stoull cannot overflow. Zero stands for text
      // that is no number as well as for a written 0, and both are refused.
      const bool digits = !text.empty() && text.size() <= 18 &&
                          std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
      options.maxPixels = digits ? std::stoull(text) : 0;
      if (options.maxPixels == 0) {
        throw EUsage(Tr("--max-pixels takes a whole number of pixels from 1 to 999999999999999999, not \"%1\"", text));
      }
    } else if (a == "--white-frame") {
      options.whiteFrames.push_back(value());
    } else if (a == "--black-frame") {
      options.blackFrames.push_back(value());
    } else if (a == "--frame-blur") {
      options.frameBlur = value();
    } else if (a == "--roll") {
      options.roll = true;
    } else if (a == "--roll-flagged") {
      const std::string what = Lower(value());
      if (what != "pool" && what != "own" && what != "skip")
        throw EUsage(Tr("--roll-flagged is pool, own or skip, not \"%1\"", what));
      options.rollFlagged = what;
    } else if (a == "--jobs") {
      options.jobs = WholeNumber(a, value(), 1, kMaxJobs);
    } else if (a == "--") {
      // Everything after "--" is positional, even words that begin with a dash, so files with such
      // names can be given.
      positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(k) + 1, args.end());
      break;
    } else if (a.rfind("--", 0) == 0) {
      // Must stay below the comparisons with the known names, because it catches whatever else
      // begins with two dashes.
      throw EUsage(Tr("unknown option %1", a));
    } else if (a.size() > 1 && a[0] == '-') {
      // Short flags, alone or together ("-fq").
      for (std::size_t c = 1; c < a.size(); ++c) {
        // Each letter acts on its own: "-fq" sets force and then quiet.
        switch (a[c]) {
          case 'h':
            options.help = true;
            break;
          case 'f':
            options.force = true;
            break;
          case 'q':
            options.quiet = true;
            break;
          default:
            // In a group the message names both the letter and the group, as in "unknown option -x
            // in -fx".
            if (a.size() > 2) throw EUsage(Tr("unknown option -%1 in %2", std::string(1, a[c]), a));
            throw EUsage(Tr("unknown option -%1", std::string(1, a[c])));
        }
      }
    } else {
      // A lone "-" also ends up here, since the flag branch asks for more than one character; it
      // stands for standard input or output.
      positional.push_back(a);
    }
    // An attached value that no branch asked for is an error, as in "--json=1"; without this test
    // it would be dropped silently.
    if (attached && !usedValue) throw EUsage(Tr("%1 takes no value", a));
  }
  // Help and version need no command or input, so they return before those checks. A bad option
  // anywhere in the loop has thrown by then, even next to --help.
  if (options.help || options.version) return options;
  if (positional.empty()) throw EUsage(Tr("no command given (detect, additive, multiplicative or fit)"));

  // Copied rather than referenced, because the erase on the next line shifts the elements.
  const std::string command = positional.front();
  positional.erase(positional.begin());
  if (command == "detect") {
    options.command = TCommand::Detect;
    options.inputs = positional;
  } else if (command == "additive" || command == "multiplicative") {
    options.command = command == "additive" ? TCommand::Additive : TCommand::Multiplicative;
    if (options.outDir) {
      options.inputs = positional;
    } else {
      // Without --out-dir exactly two names must follow the command, the input and then the
      // output; with it, every name is an input.
      if (positional.size() != 2) {
        throw EUsage(
            Tr("%1 takes IN.bmp OUT.bmp (or IN.png OUT.jpg and so on), or inputs with --out-dir DIR", command));
      }
      options.inputs = {positional[0]};
      options.output = positional[1];
    }
  } else if (command == "fit") {
    options.command = TCommand::Fit;
    options.inputs = positional;
  } else {
    throw EUsage(Tr("unknown command \"%1\" (detect, additive, multiplicative or fit)", command));
  }
  // Catches detect, fit and the --out-dir form without file names; the IN OUT form has its input
  // by now.
  if (options.inputs.empty()) throw EUsage(Tr("no input picture given"));
  // Called once the command and the inputs are settled, so that it is given the complete options.
  RefuseUnused(options);
  if (std::count(options.inputs.begin(), options.inputs.end(), kStandardStream) > 1) {
    throw EUsage(Tr("standard input (-) can be read only once"));
  }
  // A single "-" passes the count above but is refused here, because output names in the folder
  // come from the input names.
  if (options.outDir && std::count(options.inputs.begin(), options.inputs.end(), kStandardStream) != 0) {
    throw EUsage(Tr("standard input (-) has no file name to use in --out-dir; give IN and OUT instead"));
  }
  for (const auto* frames : {&options.whiteFrames, &options.blackFrames}) {
    if (std::count(frames->begin(), frames->end(), kStandardStream) != 0)
      throw EUsage(Tr("a frame is read from a file, not from standard input (-)"));
  }
  // Applies to a single "-" too, which is fine without --roll: the second reading would find the
  // stream used up.
  if (options.roll && std::count(options.inputs.begin(), options.inputs.end(), kStandardStream) != 0) {
    throw EUsage(Tr("--roll reads each picture twice, and standard input (-) can be read only once"));
  }
  if (options.savePreset && *options.savePreset == kStandardStream) {
    throw EUsage(Tr("--save-preset needs a file name"));
  }
  return options;
}

}  // namespace detint::cli
