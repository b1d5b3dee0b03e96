// Presets: the points, model and display parameters of one estimate, kept in a small text file.
#include "cli/preset.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "base/exception.h"
#include "files/safe_file.h"

namespace detint::cli {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The carriage return is stripped as well because std::getline leaves it at the end of each line
// of a file with CRLF line ends.
std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  const std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// Writes a triple in the comma form that SplitTriple takes apart, so that a saved preset can be
// loaded again.
std::string Join(const TTriple& t) { return t[0] + "," + t[1] + "," + t[2]; }

// Reads at most limit bytes of a regular file; nullopt when it is not one. Opening does not
// block, so that a named pipe given as the file cannot hang the run.
std::optional<std::string> ReadRegularFile(const std::string& path, long limit, TText& problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    problem = TText::Literal(std::strerror(errno));
    return std::nullopt;
  }
  struct stat st;
  std::optional<std::string> text;
  // The open descriptor is examined, not the path, so the file checked is the one read even if the
  // name is given to another file meanwhile.
  if (::fstat(fd, &st) != 0) {
    problem = TText::Literal(std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    problem = S_ISDIR(st.st_mode) ? Tr("it is a folder") : Tr("it is not a regular file");
  } else if (st.st_size > limit) {
    problem = Tr("it is larger than %1 KiB", limit / 1024);
  } else {
    // The spare byte reveals a file that grew past the limit. It also keeps the length passed to
    // read above 0: the loop stops once the buffer is full, and a read of length 0 would return 0
    // and pass for the end of the file.
    std::string bytes(static_cast<std::size_t>(limit) + 1, '\0');
    std::size_t have = 0;
    for (;;) {
      const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        problem = TText::Literal(std::strerror(errno));
        break;
      }
      // Only reaching the end of the file sets text; every other way out leaves it empty with
      // problem filled in.
      if (n == 0) {
        bytes.resize(have);
        text = std::move(bytes);
        break;
      }
      have += static_cast<std::size_t>(n);
      if (have > static_cast<std::size_t>(limit)) {  // the file grew while it was read
        problem = Tr("it is larger than %1 KiB", limit / 1024);
        break;
      }
    }
  }
  ::close(fd);
  return text;
}

std::string WithoutByteOrderMark(std::string text) {
  // Searching backwards from position 0 can match only at the start, so a mark further on is left
  // alone. The 3 is the length of kByteOrderMark in bytes.
  if (text.rfind(kByteOrderMark, 0) == 0) text.erase(0, 3);
  return text;
}

// Three values of a preset line, each trimmed; an error names the line.
TTriple PresetTriple(const std::string& key, const std::string& value, const std::string& where) {
  TTriple t;
  try {
    t = SplitTriple(key, value);
  } catch (const EUsage& e) {
    throw EUsage(Tr("%1: %2", where, e.Text()));
  }
  for (std::string& s : t) s = Trim(s);
  return t;
}

}  // namespace

// kPresetFirstLine is not demanded: it starts with # and is skipped as a comment, so a file
// without it loads too. When a key is repeated the last line wins, except for patch, whose lines
// add up in order.
TPreset LoadPreset(const std::string& path) {
  TText problem;
  const std::optional<std::string> bytes = ReadRegularFile(path, kMaxPresetBytes, problem);
  if (!bytes) throw EUsage(Tr("cannot read preset %1: %2", path, problem));
  std::istringstream in(WithoutByteOrderMark(*bytes));
  TPreset p;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank lines and comments are counted too, so that FILE:LINE in a message matches what an
    // editor shows.
    ++number;
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    // Only the first equals sign splits the line, since a patch holds one of its own: "patch =
    // 1,2,3,4=neutral" gives the value "1,2,3,4=neutral".
    const std::size_t eq = line.find('=');
    const std::string where = path + ":" + std::to_string(number);
    if (eq == std::string::npos) throw EUsage(Tr("%1: expected key = value", where));
    const std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));
    if (key == "model") {
      if (value != "auto" && value != "profile" && value != "srgb" && value != "gamma")
        throw EUsage(Tr("%1: model is auto, profile, srgb or gamma", where));
      p.model = TPresetValue<std::string>{value, where};
    } else if (key == "gamma" || key == "max" || key == "white" || key == "black") {
      // Presets of earlier versions separated the values with semicolons.
      if (value.find(';') != std::string::npos && value.find(',') == std::string::npos) {
        for (char& c : value) c = c == ';' ? ',' : c;
      }
      // The parts stay texts and are not checked as numbers here; where goes with them so that a
      // later message can still name the line.
      const TTriple t = PresetTriple(key, value, where);
      (key == "gamma"   ? p.gamma
       : key == "max"   ? p.max
       : key == "white" ? p.white
                        : p.black) = TPresetValue<TTriple>{t, where};
    } else if (key == "detect") {
      if (value != "extremes" && value != "robust") throw EUsage(Tr("%1: detect is extremes or robust", where));
      p.detect = TPresetValue<std::string>{value, where};
    } else if (key == "fit white" || key == "fit black") {
      const TTriple t = PresetTriple(key, value, where);
      (key == "fit white" ? p.fitWhite : p.fitBlack) = TPresetValue<TTriple>{t, where};
    } else if (key == "patch") {
      // Patch and chart values are stored unparsed, so a malformed patch does not fail here.
      p.patches.push_back({value, where});
    } else if (key == "chart") {
      p.chart = TPresetValue<std::string>{value, where};
    } else if (key == "chart at") {
      p.chartAt = TPresetValue<std::string>{value, where};
    } else if (key == "depth") {
      if (value != "8" && value != "16") throw EUsage(Tr("%1: depth is 8 or 16", where));
      p.depth = TPresetValue<int>{value == "8" ? 8 : 16, where};
    } else {
      // Refusing unknown keys keeps a misspelt one from being dropped silently, which would leave
      // its value unset.
      throw EUsage(Tr("%1: unknown key \"%2\"", where, key));
    }
  }
  return p;
}

// The keys must stay those LoadPreset accepts, as it refuses others. Absent values get no line and
// so are absent again after loading; the where of each value is not written.
std::string PresetText(const TPreset& preset) {
  std::ostringstream text;
  // This has to come first, because IsPresetFile compares the first line alone.
  text << kPresetFirstLine << "\n";
  if (preset.model) text << "model = " << preset.model->value << "\n";
  if (preset.gamma) text << "gamma = " << Join(preset.gamma->value) << "\n";
  if (preset.max) text << "max = " << Join(preset.max->value) << "\n";
  if (preset.white) text << "white = " << Join(preset.white->value) << "\n";
  if (preset.black) text << "black = " << Join(preset.black->value) << "\n";
  if (preset.depth) text << "depth = " << preset.depth->value << "\n";
  if (preset.detect) text << "detect = " << preset.detect->value << "\n";
  if (preset.fitWhite) text << "fit white = " << Join(preset.fitWhite->value) << "\n";
  if (preset.fitBlack) text << "fit black = " << Join(preset.fitBlack->value) << "\n";
  for (const TPresetValue<std::string>& patch : preset.patches) text << "patch = " << patch.value << "\n";
  if (preset.chart) text << "chart = " << preset.chart->value << "\n";
  if (preset.chartAt) text << "chart at = " << preset.chartAt->value << "\n";
  return text.str();
}

// A file that is missing, unreadable, not regular or over the size limit gives false, without the
// reason. The file is read whole, though only its first line matters.
bool IsPresetFile(const std::string& path) {
  TText problem;
  const std::optional<std::string> bytes = ReadRegularFile(path, kMaxPresetBytes, problem);
  if (!bytes) return false;
  const std::string text = WithoutByteOrderMark(*bytes);
  // Without a line break find gives npos, and the whole text is taken as the first line.
  const std::string first = text.substr(0, text.find('\n'));
  return Trim(first) == kPresetFirstLine;
}

// The text is complete before the write starts. IsPresetFile is not consulted here, so a caller
// that must spare other files has to ask it first.
void SavePreset(const TPreset& preset, const std::string& path) { WriteFileSafely(path, PresetText(preset)); }

}  // namespace detint::cli
