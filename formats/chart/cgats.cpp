// A small CGATS reader: tokens with their lines, the first table's format and sets, the chart.
#include "formats/chart/cgats.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>

namespace detint::formats {

namespace {

// A word or quoted value with its 1-based line for messages. The quoted flag keeps a value such as
// "END_DATA" in quotes from being taken for the keyword.
struct TToken {
  std::string text;
  int line;
  bool quoted;
};

// Each refusal in the parser and the chart builder ends here, as an exception reading name:line:
// reason; it never returns, so callers go on without a check of their own.
[[noreturn]] void Fail(const std::string& name, int line, const TText& why) {
  throw ECgatsError(Tr("%1:%2: %3", name, line, why));
}

// The tokens of each line after the first: blank-separated words and quoted strings, "#" to the
// end of the line a comment.
std::vector<std::vector<TToken>> Lines(std::string_view text, const std::string& name) {
  // A blank or comment line still gets an entry, an empty one, so that entry i holds line i + 1
  // and ParseCgats finds the file's first line at index 0.
  std::vector<std::vector<TToken>> lines;
  int number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Steps over the newline. For a last line without one this passes the end of the text, which
    // ends the loop just as well.
    at = end + 1;
    ++number;
    std::vector<TToken> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
      const char c = line[i];
      if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        // The search stays within this line, so a quoted value cannot run on to the next. A "#" or
        // a blank inside the quotes is part of the value, and the quotes themselves are dropped.
        const std::size_t close = line.find('"', i + 1);
        if (close == std::string_view::npos) Fail(name, number, Tr("a quoted value has no closing quote"));
        tokens.push_back({std::string(line.substr(i + 1, close - i - 1)), number, true});
        i = close + 1;
      } else {
        std::size_t j = i;
        // A quote or "#" ends a word even without a blank before it: A01#dark gives the word A01
        // and then a comment.
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r' && line[j] != '"' &&
               line[j] != '#' && line[j] != '\f' && line[j] != '\v')
          ++j;
        tokens.push_back({std::string(line.substr(i, j - i)), number, false});
        i = j;
      }
    }
    lines.push_back(std::move(tokens));
  }
  return lines;
}

// A count of NUMBER_OF_FIELDS or NUMBER_OF_SETS: decimal digits, at most limit.
std::size_t Count(const std::vector<TToken>& line, std::size_t limit, const std::string& name) {
  const std::string& keyword = line[0].text;
  if (line.size() != 2) Fail(name, line[0].line, Tr("%1 needs one number", keyword));
  const std::string& t = line[1].text;
  std::size_t n = 0;
  const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), n);
  // The end check refuses trailing characters, as in 24x, and the error code refuses a number too
  // large for size_t.
  if (error != std::errc() || end != t.data() + t.size() || t.empty() || t[0] == '-' || t[0] == '+')
    Fail(name, line[0].line, Tr("%1 is not a count: %2", keyword, t));
  if (n > limit) Fail(name, line[0].line, Tr("%1 %2 is more than %3", keyword, t, limit));
  return n;
}

}  // namespace

TCgatsTable ParseCgats(std::string_view text, const std::string& name) {
  if (text.size() > kMaxCgatsBytes) Fail(name, 1, Tr("the file is larger than %1 bytes", kMaxCgatsBytes));
  if (text.find('\0') != std::string_view::npos) Fail(name, 1, Tr("the file is not text"));
  const std::vector<std::vector<TToken>> lines = Lines(text, name);
  if (lines.empty() || lines[0].empty())
    Fail(name, 1, Tr("the first line does not name the file's kind (such as CGATS.17)"));

  TCgatsTable table;
  std::optional<std::size_t> fieldCount, setCount;
  // The usual path is Keywords, Format, Keywords, Data, Done. Done stops the loop, so whatever
  // follows the first END_DATA is not looked at.
  enum { Keywords, Format, Data, Done } state = Keywords;
  // The values of all sets in one run; only their number matters, as its remainder by the field
  // count tells how far the current set is filled.
  std::vector<TToken> values;
  int dataLine = 0;
  int lastLine = static_cast<int>(lines.size());
  for (std::size_t l = 1; l < lines.size() && state != Done; ++l) {
    const std::vector<TToken>& line = lines[l];
    if (line.empty()) continue;
    const TToken& first = line[0];
    const bool keyword = !first.quoted;
    if (state == Format) {
      // Field names may be spread over several lines, since the state changes only at an unquoted
      // END_DATA_FORMAT.
      for (const TToken& t : line) {
        if (!t.quoted && t.text == "END_DATA_FORMAT") {
          if (&t != &line.back()) Fail(name, t.line, Tr("END_DATA_FORMAT is not alone on its line"));
          state = Keywords;
          if (table.fields.empty()) Fail(name, t.line, Tr("the data format names no field"));
          if (fieldCount && *fieldCount != table.fields.size())
            Fail(name, t.line,
                 Tr("NUMBER_OF_FIELDS is %1 but the data format names %2", *fieldCount, table.fields.size()));
          break;
        }
        if (table.fields.size() == kMaxChartPatches) Fail(name, t.line, Tr("the data format names too many fields"));
        table.fields.push_back(t.text);
      }
      continue;
    }
    if (state == Data) {
      for (const TToken& t : line) {
        if (!t.quoted && t.text == "END_DATA") {
          if (&t != &line.back()) Fail(name, t.line, Tr("END_DATA is not alone on its line"));
          // The divisor cannot be zero, as BEGIN_DATA is refused while there are no fields. With 4
          // fields and 10 values the remainder is 2, an unfinished set.
          if (values.size() % table.fields.size() != 0)
            Fail(name, t.line,
                 Tr("the last set has %1 values of %2", values.size() % table.fields.size(), table.fields.size()));
          state = Done;
          break;
        }
        // Sets are cut by count, not by line: with 4 fields, values 0, 4 and 8 each open a set. A
        // set may thus span lines, and its recorded line is that of its first value.
        if (values.size() % table.fields.size() == 0) {
          if (table.sets.size() == kMaxChartPatches) Fail(name, t.line, Tr("more than %1 sets", kMaxChartPatches));
          table.sets.emplace_back();
          table.lines.push_back(t.line);
        }
        table.sets.back().push_back(t.text);
        values.push_back(t);
      }
      continue;
    }
    if (!keyword) Fail(name, first.line, Tr("a quoted value where a keyword was expected"));
    if (first.text == "NUMBER_OF_FIELDS") {
      fieldCount = Count(line, kMaxChartPatches, name);
    } else if (first.text == "NUMBER_OF_SETS") {
      setCount = Count(line, kMaxChartPatches, name);
    } else if (first.text == "BEGIN_DATA_FORMAT") {
      if (line.size() != 1) Fail(name, first.line, Tr("BEGIN_DATA_FORMAT is not alone on its line"));
      if (!table.fields.empty()) Fail(name, first.line, Tr("a second data format"));
      table.formatLine = first.line;
      state = Format;
    } else if (first.text == "BEGIN_DATA") {
      if (line.size() != 1) Fail(name, first.line, Tr("BEGIN_DATA is not alone on its line"));
      if (table.fields.empty()) Fail(name, first.line, Tr("BEGIN_DATA before the data format"));
      dataLine = first.line;
      state = Data;
    } else if (first.text == "END_DATA" || first.text == "END_DATA_FORMAT") {
      Fail(name, first.line, Tr("%1 without its beginning", first.text));
    }
    // Any other keyword (ORIGINATOR, DESCRIPTOR, KEYWORD...) says nothing the chart needs.
  }
  if (state == Format) Fail(name, lastLine, Tr("the data format has no END_DATA_FORMAT"));
  if (state == Data) Fail(name, lastLine, Tr("the data have no END_DATA"));
  if (table.fields.empty()) Fail(name, lastLine, Tr("no BEGIN_DATA_FORMAT"));
  if (dataLine == 0) Fail(name, lastLine, Tr("no BEGIN_DATA"));
  // Compared only at the end, when all sets are known; a file without NUMBER_OF_SETS is accepted.
  if (setCount && *setCount != table.sets.size())
    Fail(name, dataLine, Tr("NUMBER_OF_SETS is %1 but the data hold %2", *setCount, table.sets.size()));
  return table;
}

namespace {

// The row and column of an id: one or two letters, then a number from 1.
bool GridPlace(const std::string& id, int& row, int& column) {
  std::size_t letters = 0;
  while (letters < id.size() && std::isupper(static_cast<unsigned char>(id[letters]))) ++letters;
  // At most two letters and four digits keep the sums below small, far from int overflow.
  if (letters == 0 || letters > 2 || letters == id.size() || id.size() - letters > 4) return false;
  row = 0;
  // Base 26 with A as 1, so that AA follows Z: after the decrement A is 0, Z is 25, and AA is 26 +
  // 1 - 1 = 26.
  for (std::size_t i = 0; i < letters; ++i) row = row * 26 + (id[i] - 'A' + 1);
  --row;
  column = 0;
  for (std::size_t i = letters; i < id.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(id[i]))) return false;
    column = column * 10 + (id[i] - '0');
  }
  // Columns are counted from 1 in the id and from 0 in the result, so A00 has no place and A01 is
  // column 0.
  if (column == 0) return false;
  --column;
  return true;
}

bool Number(const std::string& t, double& value) {
  const char* begin = t.data();
  // from_chars takes no leading plus sign, so it is stepped over here.
  if (!t.empty() && t[0] == '+') ++begin;
  const auto [end, error] = std::from_chars(begin, t.data() + t.size(), value);
  // The error is tested before value is read, since a failed parse leaves it unset. isfinite is
  // needed because from_chars also accepts inf and nan.
  return !t.empty() && error == std::errc() && end == t.data() + t.size() && std::isfinite(value) &&
         std::fabs(value) <= 1e6;
}

}  // namespace

TChartReference ChartReference(const TCgatsTable& table, const std::string& name) {
  // The index of a field within each set, or -1 if the format lacks it; the first of two equal
  // names counts.
  const auto field = [&](const char* wanted) -> int {
    const auto at = std::find(table.fields.begin(), table.fields.end(), wanted);
    return at == table.fields.end() ? -1 : static_cast<int>(at - table.fields.begin());
  };
  int id = field("SAMPLE_ID");
  if (id < 0) id = field("SAMPLE_NAME");
  if (id < 0) Fail(name, table.formatLine, Tr("the data format has no SAMPLE_ID field"));
  TChartReference chart;
  std::array<int, 3> value{field("LAB_L"), field("LAB_A"), field("LAB_B")};
  // Lab is used when all three of its fields are there, even beside XYZ ones; a partial Lab triple
  // falls back to XYZ.
  if (value[0] < 0 || value[1] < 0 || value[2] < 0) {
    chart.lab = false;
    value = {field("XYZ_X"), field("XYZ_Y"), field("XYZ_Z")};
    if (value[0] < 0 || value[1] < 0 || value[2] < 0)
      Fail(name, table.formatLine,
           Tr("the data format has neither LAB_L, LAB_A, LAB_B nor XYZ_X, XYZ_Y, XYZ_Z fields"));
  }
  if (table.sets.empty()) Fail(name, table.formatLine, Tr("the chart has no patch"));
  std::set<std::string> seen;
  for (std::size_t s = 0; s < table.sets.size(); ++s) {
    const std::vector<std::string>& set = table.sets[s];
    TChartPatch p;
    // The index is in range for tables from ParseCgats, which refuses data whose last set is
    // incomplete.
    p.id = set[static_cast<std::size_t>(id)];
    p.line = table.lines[s];
    if (!GridPlace(p.id, p.row, p.column))
      Fail(name, p.line, Tr("the sample id %1 is not a row's letters and a column's number (such as A01)", p.id));
    if (!seen.insert(p.id).second) Fail(name, p.line, Tr("the sample id %1 comes twice", p.id));
    for (int c = 0; c < 3; ++c) {
      const std::string& text = set[static_cast<std::size_t>(value[c])];
      if (!Number(text, p.value[c]))
        Fail(name, p.line,
             Tr("the %1 of %2 is not a number: %3", table.fields[static_cast<std::size_t>(value[c])], p.id, text));
    }
    // The grid is as large as its furthest patch, places being 0-based: a lone D06 gives 4 rows
    // and 6 columns. Empty places are not refused here.
    chart.rows = std::max(chart.rows, p.row + 1);
    chart.columns = std::max(chart.columns, p.column + 1);
    chart.patches.push_back(p);
  }
  return chart;
}

TChartReference ReadChartReference(std::string_view text, const std::string& name) {
  return ChartReference(ParseCgats(text, name), name);
}

}  // namespace detint::formats
