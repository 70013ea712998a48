/*
 * Loads, edits and writes colour charts as a grid of Lab patches stored row by row, the index
 * being column + Columns * row. Loading splits the text into lines, finds the field positions,
 * works out the grid from the patch names or the counts, and places the patches in a temporary
 * table that is swapped in at the end. Saving builds the whole text in memory before it touches
 * the file. Small parsing helpers turn missing or malformed fields into empty strings or zero, and
 * the loader decides which of those are errors.
 */
#include "matching/ColorChecker.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/UnicodeText.h"
#include "platform/Translation.h"

namespace chromlet {

// While unset, the loader treats the question as cancelled.
TChartInputQueryProc ChartInputQueryProc;

namespace {

// Lines split at CR LF, LF or CR; TABs become spaces; every control character and space is
// trimmed from both ends.
std::vector<std::string> SplitChartLines(const std::string& text) {
  // Empty lines inside the text are kept, but a final line break adds none: "a\n\nb" gives three
  // lines, "a\n" one.
  std::vector<std::string> lines;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    size_t j = i;
    while (j < n && text[j] != '\r' && text[j] != '\n') ++j;
    std::string line = text.substr(i, j - i);
    std::replace(line.begin(), line.end(), '\t', ' ');
    size_t a = 0, b = line.size();
    while (a < b && uint8_t(line[a]) <= ' ') ++a;
    while (b > a && uint8_t(line[b - 1]) <= ' ') --b;
    lines.push_back(line.substr(a, b - a));
    // Steps over the CR of a CR LF pair, so that the pair ends one line and not two.
    if (j < n && text[j] == '\r' && j + 1 < n && text[j + 1] == '\n') ++j;
    i = j + 1;
  }
  return lines;
}

// Fields are runs of non-spaces; a field opening with a double quote runs to the next one and
// loses both (CGATS strings, as Argyll and Little CMS write sample names), spaces kept inside.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      // A quote that is not closed runs to the end of the line.
      const size_t end = close == std::string::npos ? line.size() : close;
      out.push_back(line.substr(i + 1, end - i - 1));
      i = close == std::string::npos ? end : close + 1;
      continue;
    }
    size_t j = i;
    while (j < line.size() && line[j] != ' ') ++j;
    out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// A negative or too large index gives an empty string, so a column that was not found reads as
// empty. The line is split again on each call.
std::string Field(const std::string& line, int64_t index) {
  if (index < 0) return {};
  const auto f = Fields(line);
  return size_t(index) < f.size() ? f[size_t(index)] : std::string();
}

// Changes ASCII letters alone; the bytes of UTF-8 characters pass through.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// The longest valid prefix; 0 when there is none. Values beyond int64 clamp.
int64_t IntPrefix(std::string_view s) {
  // from_chars accepts a minus but no plus, so the plus is skipped by hand: "+5" gives 5, "12abc"
  // gives 12.
  size_t i = (!s.empty() && s[0] == '+') ? 1 : 0;
  int64_t v = 0;
  const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
  if (r.ec == std::errc::result_out_of_range)
    return (i < s.size() && s[i] == '-') ? INT64_MIN : INT64_MAX;
  return r.ec == std::errc() ? v : 0;
}

// Unlike IntPrefix, a value out of range gives 0 and not a limit. The decimal point is a dot
// whatever the locale, so "12,5" reads as 12.
float FloatPrefix(std::string_view s) {
  size_t i = (!s.empty() && s[0] == '+') ? 1 : 0;
  float v = 0;
  const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v);
  return r.ec == std::errc() ? v : 0.0f;
}

std::string Decimals(double v, int digits) {
  char buf[64];
  // In fixed notation a huge double can take over 300 characters, more than buf holds. From 1e8 up
  // the general format is used, and digits is then ignored.
  const auto fmt = std::fabs(v) >= 1e8 ? std::chars_format::general : std::chars_format::fixed;
  const auto r = fmt == std::chars_format::general ? std::to_chars(buf, buf + sizeof buf, v, fmt)
                                                   : std::to_chars(buf, buf + sizeof buf, v, fmt, digits);
  return std::string(buf, r.ptr);
}

// Letter code of a patch name: "A" 0 .. "Z" 25, "AA" 26, "BA" 52.
int32_t LetterCode(const std::string& name) {
  // Worked through for "AB": 65 * 26 + 66 - 1729 = 27. The second character counts just when it is
  // a capital, so "A1" gives 0; an empty name gives -65, which no letter produces.
  if (name.empty()) return -65;
  const int32_t first = uint8_t(name[0]);
  if (name.size() >= 2 && name[1] >= 'A' && name[1] <= 'Z') return first * 26 + uint8_t(name[1]) - 1729;
  return first - 65;
}

// Thrown and caught inside LoadPatchgridFromText to bring parse errors to one message. It does not
// derive from std::exception, so the outer handler there does not take it.
struct TLoadFailure {
  std::string text;
};

// Compares the whole line, so BEGIN_DATA does not match BEGIN_DATA_FORMAT. The word must be given
// in capitals.
bool LineIs(const std::string& line, const char* word) { return Upper(line) == word; }

}  // namespace

TPatchgridTable::~TPatchgridTable() { Clear(); }

// The loader's commit step. A field added to the table has to be added here as well, or a loaded
// chart would keep the old table's value.
void TPatchgridTable::Swap(TPatchgridTable& o) noexcept {
  std::swap(Count, o.Count);
  Patches.swap(o.Patches);
  std::swap(BlackMap, o.BlackMap);
  std::swap(GreyMap, o.GreyMap);
  std::swap(WhiteMap, o.WhiteMap);
  std::swap(BlackRefs, o.BlackRefs);
  std::swap(GreyRefs, o.GreyRefs);
  std::swap(WhiteRefs, o.WhiteRefs);
  std::swap(Columns, o.Columns);
  std::swap(Rows, o.Rows);
  std::swap(BlackLevel, o.BlackLevel);
  std::swap(GreyLevel, o.GreyLevel);
  std::swap(WhiteLevel, o.WhiteLevel);
  std::swap(CompensationValid, o.CompensationValid);
}

void TPatchgridTable::Init() {
  Count = 0;
  Patches.clear();
  BlackMap.Init();
  GreyMap.Init();
  WhiteMap.Init();
  BlackRefs.Init();
  GreyRefs.Init();
  WhiteRefs.Init();
}

// Columns, Rows and the levels stay as they were; CopyFrom and AssignReferenceData set the grid
// sides again after calling this.
void TPatchgridTable::Clear() {
  Patches.clear();
  Count = 0;
  BlackMap.Dispose();
  GreyMap.Dispose();
  WhiteMap.Dispose();
  BlackRefs.Dispose();
  GreyRefs.Dispose();
  WhiteRefs.Dispose();
}

// Replaces the patches with zeroed ones, while SetCount keeps those already there.
void TPatchgridTable::Alloc(int32_t n) {
  n = std::max(n, 0);
  Count = n;
  Patches.assign(size_t(n), TPatchgridPatch{});
}

// Needs Columns first, as the row count is a division by it. The division rounds down: 50 patches
// in 7 columns give 7 rows, and the last patch lies outside the grid.
bool TPatchgridTable::SetCount(int32_t n) {
  if (Columns < 1 || n < 0) {
    ShowMessageProc("Error in TPatchgridTable.SetCount - the table has no columns");
    return false;
  }
  Patches.resize(size_t(n));  // the new records are zeroed
  Count = n;
  Rows = n / Columns;
  return true;
}

// Takes chart data in which some patches lack a position and fills the gaps by linear
// interpolation, first along the rows, then down the columns. If the grid has more cells than
// data, the rest are zeroed patches; if it has fewer, the extra data is kept beyond the grid.
void TPatchgridTable::AssignReferenceData(const std::vector<TPatchgridPatch>& data, int32_t columns,
                                          int32_t rows) {
  Clear();
  const int64_t cells = int64_t(std::max(columns, 0)) * std::max(rows, 0);
  Alloc(int32_t(std::max<int64_t>(cells, int64_t(data.size()))));
  std::copy(data.begin(), data.end(), Patches.begin());
  Columns = columns;
  Rows = rows;
  if (cells == 0) return;
  auto hasPos = [](const TPatchgridPatch& p) { return p.X != 0 || p.Y != 0; };
  auto unknown = [](const TPatchgridPatch& p) {
    // Position (0, 0) stands for "not given", but just on a patch whose L, A and B are all
    // non-zero. Other patches end the run of gaps.
    return p.X == 0 && p.Y == 0 && p.L != 0 && p.A != 0 && p.B != 0;
  };
  auto lerp = [](TPatchgridPatch& p, const TPatchgridPatch& s, const TPatchgridPatch& e, float t) {
    p.X = (1 - t) * s.X + t * e.X;
    p.Y = (1 - t) * s.Y + t * e.Y;
  };
  for (int32_t r = 0; r <= Rows - 2; ++r)
    for (int32_t c = 0; c <= Columns - 2; ++c) {
      // The first cell may start a run even at (0, 0), which can be its true position.
      if (!hasPos(Patch(c, r)) && !(c == 0 && r == 0)) continue;
      // Looks for the next patch that ends the gap. With column 0 and column 4 placed and 1 to 3
      // unknown, k stops at 4 and the three get t = 0.25, 0.5 and 0.75. If k reaches the last
      // column and that has no position either, nothing is filled.
      int32_t k = c + 1;
      while (k < Columns - 1 && unknown(Patch(k, r))) ++k;
      if (hasPos(Patch(k, r)) && k > c + 1)
        for (int32_t l = c + 1; l < k; ++l) lerp(Patch(l, r), Patch(c, r), Patch(k, r), float(l - c) / float(k - c));
    }
  for (int32_t c = 0; c <= Columns - 2; ++c)
    for (int32_t r = 0; r <= Rows - 2; ++r) {
      // This pass judges a patch by Y alone and can build on positions the row pass has just
      // filled in.
      if (Patch(c, r).Y == 0) continue;
      int32_t l = r + 1;
      while (l < Rows - 1 && unknown(Patch(c, l))) ++l;
      if (Patch(c, l).Y != 0 && l > r + 1)
        for (int32_t m = r + 1; m < l; ++m) lerp(Patch(c, m), Patch(c, r), Patch(c, l), float(m - r) / float(l - r));
    }
}

void TPatchgridTable::CopyFrom(const TPatchgridTable& source) {
  // Without this test Clear would empty the source before it is read.
  if (&source == this) return;
  Clear();
  Alloc(source.Count);
  std::copy(source.Patches.begin(), source.Patches.begin() + std::min<size_t>(source.Patches.size(), Patches.size()),
            Patches.begin());
  Columns = source.Columns;
  Rows = source.Rows;
}

void TPatchgridTable::Transpose() {
  const int32_t newColumns = Rows, newRows = Columns;
  const int64_t cells = int64_t(Columns) * Rows;
  if (cells > 0 && cells <= Count) {
    std::vector<TPatchgridPatch> moved(Patches.begin(), Patches.begin() + cells);
    // Turns column c, row r into column r, row c. With 3 columns and 2 rows, b = 4 is column 1,
    // row 1, and goes to 1 * 2 + 1 = 3 in the new two-column grid. The copy is needed because the
    // moves overlap.
    for (int64_t b = 0; b < cells; ++b) Patches[size_t((b % newRows) * newColumns + b / newRows)] = moved[size_t(b)];
  }
  Columns = newColumns;
  Rows = newRows;
  // Positions turn with the grid, also for patches beyond it.
  for (auto& p : Patches) std::swap(p.X, p.Y);
}

void TPatchgridTable::MirrorColumns() {
  // Refused when the grid claims more cells than there are patches, since Patch would index past
  // the end. With 5 columns, 0 swaps with 4 and 1 with 3, and column 2 stays.
  if (int64_t(Columns) * Rows > Count) return;
  for (int32_t r = 0; r < Rows; ++r)
    for (int32_t c = 0; c < Columns / 2; ++c) std::swap(Patch(c, r), Patch(Columns - 1 - c, r));
}

void TPatchgridTable::MarkAllEmpty() {
  for (auto& p : Patches) {
    p = TPatchgridPatch{};
    p.Empty = true;
  }
}

// Makes up a sample chart: L climbs from 10 to 99.9 over the patches, and B starts at -40 in each
// row. With 4 columns B runs -40, -20, 0, 20 and does not reach 40.
void TPatchgridTable::FillCustom() {
  for (int32_t i = 0; i < Count; ++i) {
    TPatchgridPatch& p = Patches[size_t(i)];
    // One patch has no spread of lightness: it gets the lowest, 10.
    p.L = Count > 1 ? float(i) / float(Count - 1) * 89.9f + 10 : 10.0f;
    p.A = -20;
    p.B = Columns > 0 ? float(i % Columns) / float(Columns) * 80 - 40 : -40.0f;
    p.Weight = 1.0f;
    p.Empty = false;
  }
}

int32_t TPatchgridTable::CountNeutrals() const {
  return int32_t(std::count_if(Patches.begin(), Patches.end(), [](const TPatchgridPatch& p) { return p.Neutral; }));
}

// A of 0.4 with B of 0.5 counts as neutral, 0.5 with 0.5 does not. Marks are added and not
// removed, and L of 0 is passed over.
void TPatchgridTable::AutoMarkNeutrals() {
  for (auto& p : Patches)
    if (std::fabs(p.A) + std::fabs(p.B) < 1 && p.L > 0) p.Neutral = true;
}

// The counterpart of LetterCode: column 26, row 0 gives "AA1", and column 52 starts with "BA".
// Rows are numbered from 1, in 64 bits so that the addition cannot overflow.
std::string PatchgridPatchName(int32_t column, int32_t row) {
  std::string name;
  if (column >= 0 && column <= 25) {
    name += char('A' + column);
  } else if (column > 25) {
    name += char(column / 26 + 64);
    name += char(column % 26 + 65);
  }
  return name + std::to_string(int64_t(row) + 1);
}

bool TPatchgridTable::LoadPatchgrid(const std::u16string& fileName) {
  const std::string name = WideToUTF8(fileName);
  try {
    if (!FileExistsW(fileName)) {
      ShowMessageProc(_("Failed to load Color Chart from ") + name + "\n" + _("File not found."));
      return false;
    }
    std::string text;
    if (!LoadFileToString(fileName, text)) {
      ShowMessageProc(_("Failed to load Color Chart from ") + name);
      return false;
    }
    return LoadPatchgridFromText(text, name);
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TPatchgridTable.LoadPatchgrid");
    return false;
  }
}

// Works on the local table t, so a parse error, a cancelled question or an exception leaves this
// table as it was.
bool TPatchgridTable::LoadPatchgridFromText(const std::string& text, const std::string& fileName) {
  try {
    TPatchgridTable t;
    const std::vector<std::string> lines = SplitChartLines(text);
    auto fail = [](std::string why) { return TLoadFailure{std::move(why)}; };
    try {
      int64_t sets = 0, columns = 0;
      bool haveSets = false, haveColumns = false;
      for (const auto& line : lines) {
        // The first match counts. Tabs have become spaces and line ends are trimmed, so the space
        // in the search text means that a value follows the keyword.
        if (!haveSets && line.find("NUMBER_OF_SETS ") != std::string::npos) {
          // Limited to int32 as it is read, so that no count derived from it overflows.
          sets = std::clamp<int64_t>(IntPrefix(Field(line, 1)), INT32_MIN, INT32_MAX);
          haveSets = true;
        }
        if (!haveColumns && line.find("LGOROWLENGTH ") != std::string::npos) {
          std::string f = Field(line, 1);
          f.erase(std::remove(f.begin(), f.end(), '"'), f.end());
          columns = IntPrefix(f);
          haveColumns = true;
        }
      }
      // Kept apart because columns is overwritten below, while the choice to transpose at the end
      // needs what the file said.
      const int64_t rowLength = columns;
      // A chart of 24 sets is not asked about; it falls through to 4 columns, which gives 6 rows.
      if (columns < 1 && sets != 24) {
        // The count goes in by replacement: a translated text is never a format string.
        std::string prompt =
            _("Number of columns in this file is not defined.\n\rTotal samples found: %u\n\rPlease enter number of columns");
        if (const size_t at = prompt.find("%u"); at != std::string::npos)
          prompt.replace(at, 2, std::to_string(uint32_t(sets)));
        std::optional<std::string> answer;
        if (ChartInputQueryProc) answer = ChartInputQueryProc(_("Number of grid columns:"), prompt, "");
        if (!answer) return false;
        const std::string a = TrimSpacesTabs(*answer);
        int64_t v = 0;
        const auto r = std::from_chars(a.data(), a.data() + a.size(), v);
        // The answer must be a whole integer with nothing after it: "6x" gives 4.
        columns = (r.ec == std::errc() && r.ptr == a.data() + a.size()) ? v : 4;
      }
      if (columns < 1) columns = 4;
      int64_t rows = sets / columns;
      if (sets <= 2) throw fail("Parsing error #0 - Number of sets <3");

      size_t formatLine = lines.size();
      for (size_t i = 0; i < lines.size(); ++i)
        if (LineIs(lines[i], "BEGIN_DATA_FORMAT")) {
          formatLine = i;
          break;
        }
      if (formatLine + 1 >= lines.size()) throw fail("Parsing error #1");
      const auto names = Fields(Upper(lines[formatLine + 1]));
      auto position = [&](const char* key) -> int64_t {
        const auto it = std::find(names.begin(), names.end(), key);
        return it == names.end() ? -1 : int64_t(it - names.begin());
      };
      const int64_t posL = position("LAB_L"), posA = position("LAB_A"), posB = position("LAB_B");
      int64_t posName = position("SAMPLE_NAME");
      if (posName < 0) posName = position("SAMPLE_LOC");
      // Position 0 is refused along with a missing column, so the Lab values cannot stand in the
      // first field.
      if (posL <= 0) throw fail("Parsing error #2 - Can not find LAB_L column");
      if (posA <= 0) throw fail("Parsing error #2 - Can not find LAB_A column");
      if (posB <= 0) throw fail("Parsing error #2 - Can not find LAB_B column");

      size_t dataLine = lines.size();
      for (size_t i = 0; i < lines.size(); ++i)
        if (LineIs(lines[i], "BEGIN_DATA")) {
          dataLine = i;
          break;
        }
      // For 24 sets, 25 lines must follow BEGIN_DATA, one more than the data itself. The test also
      // keeps the range copied below inside lines.
      if (dataLine >= lines.size() || int64_t(lines.size() - 1 - dataLine) < sets + 1) throw fail("Parsing error #3");
      const std::vector<std::string> data(lines.begin() + ptrdiff_t(dataLine) + 1,
                                          lines.begin() + ptrdiff_t(dataLine) + 1 + ptrdiff_t(sets));

      // na counts patches lettered A, which is the length of one lettered group and so the number
      // of rows: A1 to A6 gives 6. ngs counts names such as GS5, and a GS0 among them means that
      // numbering starts at 0.
      int64_t na = 0, ngs = 0;
      bool zeroBased = false;
      int64_t naLeading = 0;
      for (const auto& line : data) {
        const std::string f0 = Field(line, 0);
        const std::string named = Field(line, posName >= 0 ? posName : 1);
        const bool leading = !f0.empty() && f0[0] == 'A';
        naLeading += leading;
        if (leading || (named.size() >= 2 && named[0] == 'A' && named[1] >= '0' && named[1] <= '9')) ++na;
        if (f0.size() >= 3 && f0[0] == 'G' && f0[1] == 'S' && f0[2] >= '0' && f0[2] <= '9') {
          ++ngs;
          if (f0[2] == '0') zeroBased = true;
        }
      }
      if (na > 0) rows = na;
      // Without a name column, names leading the lines (Argyll's SAMPLE_ID "A01") are the names.
      if (posName < 0 && naLeading > 0) posName = 0;
      // More GS names than A names means a grey scale, whose names are read from the first field.
      if (na < ngs) {
        rows = ngs;
        na = ngs;
        posName = 0;
      }
      // A zero divisor, an empty grid or one beyond the 16-bit indices is refused.
      const std::string badGrid = "Parsing error #6 - Invalid grid size";
      if (na < 1) {
        if (rows < 1) throw fail(badGrid);
        columns = sets / rows;
      } else {
        const int64_t groupField = posName >= 0 ? posName : 0;
        // Starts at -1, so it ends one below the number of runs of equal letters. Patches A1 to D6
        // listed letter by letter make four runs, so groups is 3 and columns 4.
        int64_t groups = -1;
        std::optional<int32_t> previous;
        for (const auto& line : data) {
          const int32_t code = LetterCode(Field(line, groupField));
          if (!previous || *previous != code) ++groups;
          previous = code;
        }
        // Too few runs, or so many that the letter changes about every line, say nothing about the
        // columns; they then come from dividing the sets by the rows.
        if (groups > 1 && groups < sets / 2) {
          columns = groups + 1;
        } else {
          if (rows < 1) throw fail(badGrid);
          columns = sets / rows;
        }
      }
      // Each side is limited before the product is formed, so the multiplication cannot overflow.
      if (columns < 1 || rows < 1 || columns > kMaxChartPatches || rows > kMaxChartPatches ||
          columns * rows > kMaxChartPatches)
        throw fail(badGrid);
      t.Columns = int32_t(columns);
      t.Rows = int32_t(rows);
      const int64_t cells = columns * rows;
      t.Alloc(int32_t(cells));
      // Cells that no line of the file fills stay marked empty.
      t.MarkAllEmpty();

      int64_t columnCounter = -1;
      std::optional<int32_t> previous;
      const std::string setsText = std::to_string(sets);
      for (size_t k = 0; k < data.size(); ++k) {
        const std::string& line = data[k];
        int64_t index = int64_t(k);
        std::string name;
        if (posName >= 0) {
          name = Field(line, posName);
          if (name.size() < 2) throw fail("Parsing error #3 - Using patch names as indexes failed");
          const int32_t code = LetterCode(name);
          // The column follows from the order of letters, not their value: A returns to 0, another
          // change of letter moves on by one. Both A1, A2, B1, B2 and A1, B1, A2, B2 therefore
          // land in the right columns.
          if (code == 0)
            columnCounter = 0;
          else if (!previous || *previous != code)
            ++columnCounter;
          previous = code;
          std::string digits;
          for (char c : name)
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) digits += c;
          const int64_t number = std::clamp<int64_t>(IntPrefix(digits), INT32_MIN, INT32_MAX);
          // With 4 columns, "B3" gives 1 + 4 * (3 - 1) = 9. If no A names were found, the patch
          // keeps its place in the file.
          if (na >= 1) index = columnCounter + columns * (zeroBased ? number : number - 1);
          if (index < 0 || index >= cells) {
            char msg[512];
            std::snprintf(msg, sizeof msg, "Parsing error #4 - Patch named %s (%lld) is outside number of sets (%s)",
                          name.c_str(), (long long)index, setsText.c_str());
            throw fail(msg);
          }
        } else if (index >= cells) {
          char msg[512];
          std::snprintf(msg, sizeof msg, "Parsing error #5 - Patch named (%s) N%lld is outside number of sets (%s)",
                        name.c_str(), (long long)index, setsText.c_str());
          throw fail(msg);
        }
        // Two lines with the same name share an index, and the later one overwrites the earlier.
        TPatchgridPatch& p = t.Patches[size_t(index)];
        p.Name = name.substr(0, kPatchNameLength);
        p.L = FloatPrefix(Field(line, posL));
        p.A = FloatPrefix(Field(line, posA));
        p.B = FloatPrefix(Field(line, posB));
        // L of exactly 0 is the file's sign for an empty patch; PatchgridText keeps to the same
        // rule when writing.
        p.Empty = p.L == 0;
        p.Neutral = Upper(line).find("GS") != std::string::npos;
      }
      // Without A names the patches lie in file order, so the two sides are exchanged and no patch
      // moves: 4 by 6 becomes 6 by 4.
      if (na == 0) std::swap(t.Columns, t.Rows);
      // The names were read as column letters and row numbers, as our files and X-Rite's name
      // them; CGATS/IT8 files (Argyll's among them) letter the rows and number the columns.
      // LGOROWLENGTH tells which of the two sides is a row; without it the longer side is.
      if (posName >= 0 && na >= 1 &&
          (rowLength >= 1 ? rowLength == t.Rows && rowLength != t.Columns : t.Rows > t.Columns))
        t.Transpose();
      // The Lab values decide on neutrals just when no line carried a GS mark.
      if (t.CountNeutrals() == 0) t.AutoMarkNeutrals();
    } catch (const TLoadFailure& f) {
      ShowMessageProc(_("Failed to load Color Chart from ") + fileName + "\n" + f.text);
      return false;
    }
    // Nothing after this can fail. The old contents move into t and are freed with it.
    Swap(t);
    return true;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TPatchgridTable.LoadPatchgrid");
    return false;
  }
}

std::string TPatchgridTable::PatchgridText(const std::string& info) const {
  // CGATS readers (Little CMS, Argyll) want the identifier first and the field count; a double
  // quote or a line break inside the info would end its string early.
  std::string quotedInfo = info;
  for (char& c : quotedInfo)
    if (c == '"') c = '\'';
    else if (c == '\r' || c == '\n') c = ' ';
  std::string s;
  s += "CGATS.17\r\n";
  s += "NUMBER_OF_SETS\t" + std::to_string(Count) + "\r\n";
  s += "LGOROWLENGTH\t" + std::to_string(Columns) + "\r\n";
  s += "INFO\t\"" + quotedInfo + "\"\r\n";
  s += "INSTRUMENTATION\t\"Chromlet\"\r\n";
  s += "NUMBER_OF_FIELDS\t8\r\n";
  s += "BEGIN_DATA_FORMAT\r\n";
  s += "SampleID\tSAMPLE_NAME\tRGB_R\tRGB_G\tRGB_B\tLAB_L\tLAB_A\tLAB_B\r\n";
  s += "END_DATA_FORMAT\r\n";
  s += "BEGIN_DATA\r\n";
  for (int32_t n = 0; n < Count; ++n) {
    // Patches are written column by column although they are stored row by row. With 6 rows, n = 7
    // is column 1, row 1, named "B2".
    const int32_t column = Rows > 0 ? n / Rows : 0, row = Rows > 0 ? n % Rows : 0;
    const int64_t index = column + int64_t(Columns) * row;
    if (index < 0 || index >= int64_t(Patches.size()))
      throw std::out_of_range("I=" + std::to_string(n + 11) + " J=" + std::to_string(index));
    const TPatchgridPatch& p = Patches[size_t(index)];
    // L is printed with three decimals, so 0.001 is the smallest value that does not come out as
    // zero. A real black patch thus does not read back as empty.
    const double l = p.Empty ? 0.0 : std::max<double>(p.L, 0.001);
    s += std::to_string(n + 1) + "\t" + PatchgridPatchName(column, row) + "\t" + Decimals(p.Red, 2) + "\t" +
         Decimals(p.Green, 2) + "\t" + Decimals(p.Blue, 2) + "\t" + (p.Empty ? std::string("0") : Decimals(l, 3)) +
         "\t" + Decimals(p.A, 2) + "\t" + Decimals(p.B, 2) + "\r\n";
  }
  s += "END_DATA\r\n";
  return s;
}

bool TPatchgridTable::SavePatchgrid(const std::u16string& fileName, const std::string& info) const {
  std::string text;
  try {
    text = PatchgridText(info);
  } catch (const std::out_of_range& e) {
    ShowMessageProc(std::string("Exception in TPatchgridTable.SavePatchgrid, ") + e.what());
    return false;
  } catch (const std::exception&) {
    ShowMessageProc("Exception in TPatchgridTable.SavePatchgrid");
    return false;
  }
  if (!SaveBufferToFile(fileName, text.data(), text.size())) {
    ShowMessageProc("Failed to create file " + WideToUTF8(fileName));
    return false;
  }
  return true;
}

std::string TPatchgridTable::PatchListText() const {
  std::string s;
  for (int32_t q = 0; q < Rows; ++q) {
    // Rows are listed from the last to the first; cells beyond the stored patches are skipped.
    const int32_t row = Rows - 1 - q;
    for (int32_t c = 0; c < Columns; ++c) {
      const int64_t index = c + int64_t(Columns) * row;
      if (index >= int64_t(Patches.size())) continue;
      const TPatchgridPatch& p = Patches[size_t(index)];
      s += "(L : " + Decimals(p.L, 2) + "; A: " + Decimals(p.A, 2) + "; B: " + Decimals(p.B, 2) +
           "; Neutral:" + (p.Neutral ? "True" : "False") + "),   //Row:" + std::to_string(c) + " Col:" +
           std::to_string(q) + "\n";
    }
  }
  return s;
}

}  // namespace chromlet
