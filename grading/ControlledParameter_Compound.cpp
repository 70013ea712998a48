// The compound parameter kinds: switches, integers, a displacement grid, a colour-wheel point
// and a curve, with their binary forms (tag, then body; int32 little-endian) and tag-text elements.
#include <algorithm>
#include <istream>
#include <ostream>

#include "core/MiscPortable.h"
#include "core/ShowMessageUniversal.h"
#include "core/TextParsing.h"
#include "core/UnicodeText.h"
#include "grading/ControlledParameter.h"
#include "grading/ControlledParameter_internal.h"
#include "grading/models/DisplacementGridDots.h"
#include "grading/models/EnvGraphDots.h"
#include "lut/Lib3DLUT_internal.h"

namespace chromlet {

using lutdetail::ReadLE32;
using lutdetail::WriteLE32;
using paramdetail::IndexedElements;
using paramdetail::StrToIntOrZero;
using paramdetail::StrToIntStrict;

namespace {

// Takes a 64-bit value so that both size_t counts and int32 bounds pass unchanged. The quotes
// matter on reading: the parsers here look up keys together with their opening quote, as in
// count=", so an unquoted number would not be found.
std::string Quoted(int64_t v) { return "\"" + std::to_string(v) + "\""; }

// The lenient integer after the first ">" of an element; 0 for an absent one.
int32_t ElementNumber(const std::vector<std::string_view>& elements, size_t k) {
  // An index past the end gives 0 instead of an error, so a text that declares more points than it
  // holds still loads, with zeros for the rest. For a grid or curve with 4 declared points and 3
  // elements, k = 3 yields 0.
  return k < elements.size() ? StrToIntLenient(GetAttributeNumber(elements[k], ">")) : 0;
}

// Reads n int32 values; false when the stream ends first. Grows only with what was read, so a
// count the stream cannot hold costs nothing.
bool ReadValues(std::istream& stream, int32_t n, std::vector<int32_t>& values) {
  // A negative count is refused before anything is read, while a count of 0 succeeds and leaves
  // the vector empty. When the stream ends early, the vector holds the values read so far, so
  // callers pass a local one and not their live data.
  if (n < 0) return false;
  values.clear();
  for (int32_t i = 0; i < n; ++i) {
    int32_t v = 0;
    if (!ReadLE32(stream, v)) return false;
    values.push_back(v);
  }
  return true;
}

// The tag (a wrong one is reported, then read on), a count and that many int32; the failure
// is reported again when the values end early after the right tag.
bool ReadTaggedValues(std::istream& stream, const char (&tag)[5], const std::string& failed,
                      std::vector<int32_t>& values) {
  // The tag bytes are consumed whether they match or not, so after a wrong tag the next four bytes
  // are taken as the count. This tolerance is particular to the two array kinds; the grid, curve
  // and colour wheel stop at a wrong tag.
  const TTagMatch match = ReadParameterTag(stream, tag);
  if (match != TTagMatch::Expected) ShowMessageProc(failed);
  int32_t n = 0;
  if (match == TTagMatch::Missing || !ReadLE32(stream, n)) return false;
  if (!ReadValues(stream, n, values)) {
    // After a wrong tag the message has already been shown, so the guard keeps one failed load
    // from reporting twice.
    if (match == TTagMatch::Expected) ShowMessageProc(failed);
    return false;
  }
  return true;
}

std::string Position(std::istream& stream) {
  // tellg returns -1 while the stream is in a failed state, so the state is cleared first to get a
  // real position for the message. The stream stays cleared afterwards, and the caller learns of
  // the failure from the false return value.
  stream.clear();
  return std::to_string(static_cast<int64_t>(stream.tellg()));
}

int32_t BytesSince(std::ostream& stream, std::streamoff start, int32_t expected) {
  // tellp returns -1 on a failed stream or one without positions; the size the caller worked out
  // is then returned instead. With a start of 100 and an end of 120 the result is 20.
  const std::streamoff end = stream.tellp();
  return start >= 0 && end >= 0 ? static_cast<int32_t>(end - start) : expected;
}

}  // namespace

// --- TControlledParameterSwitchesArray ---

TControlledParameterSwitchesArray::TControlledParameterSwitchesArray(TControlledParameter* owner, TParameterList* list,
                                                                     std::string_view name, int32_t count, bool initial)
    : TControlledParameter(owner, list, name, {}), Switches(size_t(std::max(count, 0)), initial) {}

void TControlledParameterSwitchesArray::SetSwitch(int32_t index, bool on) {
  if (index >= 0 && size_t(index) < Switches.size()) Switches[size_t(index)] = on;
}

// A section finds this parameter's element by this head, so a change to the wording or to Name
// makes previously saved text no longer match, and the switches would then keep their values.
std::string TControlledParameterSwitchesArray::GetXMLTag() const { return "switcharray name=\"" + Name + "\""; }

std::string TControlledParameterSwitchesArray::GetXML() const {
  std::string text = "<" + GetXMLTag() + " numswitches=" + Quoted(int64_t(Switches.size())) + ">\n";
  for (size_t i = 0; i < Switches.size(); ++i) {
    const std::string tag = "parameter" + std::to_string(i);
    text += "<" + tag + ">" + (Switches[i] ? "1" : "0") + "</" + tag + ">\n";
  }
  return text + "</switcharray>\n";
}

bool TControlledParameterSwitchesArray::SetFromXML(std::string_view text) {
  // The length of the array decides how many elements are looked up; numswitches is not consulted
  // and the array is never resized here. With three switches, a text holding five sets the first
  // three and the other two are ignored.
  for (size_t i = 0; i < Switches.size(); ++i) {
    const std::string tag = "parameter" + std::to_string(i);
    if (text.find("<" + tag) == std::string_view::npos) continue;
    const std::string content = GetElement(text, tag, true);
    // Only the first character counts: content starting with 1 is on, while anything else, empty
    // content included, is off.
    Switches[i] = !content.empty() && content[0] == '1';
  }
  return true;
}

bool TControlledParameterSwitchesArray::LoadFromStream(std::istream& stream) {
  std::vector<int32_t> values;
  if (!ReadTaggedValues(stream, ParameterTag::SwitchesArray, "Failed to read CPSwitchesArray from Stream " + Name,
                        values))
    return false;
  // Unlike the tag text, the binary form sets the length: the array takes the count found in the
  // stream. This point is reached only after every value was read, so a truncated stream leaves
  // the switches as they were.
  Switches.assign(values.size(), false);
  for (size_t i = 0; i < values.size(); ++i) Switches[i] = values[i] != 0;
  return true;
}

int32_t TControlledParameterSwitchesArray::SaveToStream(std::ostream& stream) {
  // Taken before the tag is written, because the returned size has to include the tag.
  const std::streamoff start = stream.tellp();
  const int32_t n = static_cast<int32_t>(Switches.size());
  WriteParameterTag(stream, ParameterTag::SwitchesArray);
  WriteLE32(stream, n);
  for (const bool on : Switches) WriteLE32(stream, on ? 1 : 0);
  if (!stream) ShowMessageProc("Exception in " + ClassName() + ".SaveToStream, count=" + std::to_string(n));
  // The fallback size is 4 bytes of tag, 4 of count and 4 per switch, so three switches give 20.
  // After a failed write tellp gives -1, so this computed size is what the caller receives.
  return BytesSince(stream, start, 8 + 4 * n);
}

std::string TControlledParameterSwitchesArray::ClassName() const { return "TControlledParameterSwitchesArray"; }

// --- TControlledParameterIntegerArray ---

TControlledParameterIntegerArray::TControlledParameterIntegerArray(TControlledParameter* owner, TParameterList* list,
                                                                   std::string_view name, int32_t count,
                                                                   int32_t minCount)
    : TControlledParameter(owner, list, name, {}), MinCount(minCount), Values(size_t(std::max(count, 0))) {
  // Too small a count is only reported; the array is still built with it. The ramp below then runs
  // from 0 to 1000 in integer division: five values give 0, 250, 500, 750, 1000 and four give 0,
  // 333, 666, 1000. Its product is formed in 64 bits because i * 1000 would overflow 32 bits once
  // i passes 2147483.
  if (count < minCount)
    ShowMessageProc("TControlledParameterIntegerArray.Create " + Name + ": MinCount=" + std::to_string(minCount) +
                    " exceeds count=" + std::to_string(count));
  // A single value has no ramp to lie on: it stays 0.
  for (int32_t i = 0; count > 1 && i < count; ++i) Values[size_t(i)] = int32_t(int64_t(i) * 1000 / (count - 1));
}

int32_t TControlledParameterIntegerArray::GetValue(int32_t index) const {
  return index >= 0 && size_t(index) < Values.size() ? Values[size_t(index)] : 0;
}

void TControlledParameterIntegerArray::SetValue(int32_t index, int32_t value) {
  if (index < 0 || size_t(index) >= Values.size()) return;
  Values[size_t(index)] = value;
  // The handler is copied before the call, so it may replace or clear OnChange while it runs
  // without destroying the function being executed. LockCount is not consulted, and the section's
  // OnParameterChange is not called from here.
  if (TParameterEvent change = OnChange) change(this);
}

std::string TControlledParameterIntegerArray::GetXMLTag() const { return "integers name=\"" + Name + "\""; }

std::string TControlledParameterIntegerArray::GetXML() const {
  std::string text = "<" + GetXMLTag() + " count=" + Quoted(int64_t(Values.size())) + ">\n";
  for (size_t i = 0; i < Values.size(); ++i) {
    const std::string tag = "value" + std::to_string(i);
    text += "<" + tag + ">" + std::to_string(Values[i]) + "</" + tag + ">\n";
  }
  return text + "</integers>\n";
}

bool TControlledParameterIntegerArray::SetFromXML(std::string_view text) {
  const int32_t count = StrToIntOrZero(GetAttributeNumber(text, "count=\""));
  // Beyond the minimum, a count larger than the text itself cannot be meant.
  if (count < MinCount || count < 0 || uint64_t(count) > text.size()) {
    ShowMessageProc("Error in TControlledParameterIntegerArray.SetFromXML, ElementsCount=" + std::to_string(count));
    return false;
  }
  // Existing values survive the resize and added ones start at 0, which decides what an absent
  // element means. From 5, 6, 7 with count 4 and an element only for value1, the result is 5, the
  // new value, 7, 0.
  Values.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    const std::string tag = "value" + std::to_string(i);
    if (text.find("<" + tag) == std::string_view::npos) continue;
    // Goes through SetValue, so OnChange fires once per element present. A handler that looks at
    // the whole array during the load sees the new length, but later entries still hold their old
    // values.
    SetValue(i, StrToIntOrZero(GetElement(text, tag, true)));
  }
  return true;
}

bool TControlledParameterIntegerArray::LoadFromStream(std::istream& stream) {
  std::vector<int32_t> values;
  if (!ReadTaggedValues(stream, ParameterTag::IntegerArray, "Failed to read CPIntegerArray from Stream " + Name,
                        values))
    return false;
  // Replaces the array, length included, only once the whole read has succeeded. No event is
  // fired, in contrast to SetFromXML.
  Values = std::move(values);
  return true;
}

int32_t TControlledParameterIntegerArray::SaveToStream(std::ostream& stream) {
  const std::streamoff start = stream.tellp();
  const int32_t n = static_cast<int32_t>(Values.size());
  WriteParameterTag(stream, ParameterTag::IntegerArray);
  WriteLE32(stream, n);
  for (const int32_t v : Values) WriteLE32(stream, v);
  if (!stream) ShowMessageProc("Exception in TControlledParameterIntegerArray.SaveToStream, count=" + std::to_string(n));
  return BytesSince(stream, start, 8 + 4 * n);
}

std::string TControlledParameterIntegerArray::ClassName() const { return "TControlledParameterIntegerArray"; }

// --- TControlledParameterGrid ---

namespace {

// Dots a grid text may name: one per 16 bytes of text (an element with its value takes more),
// and never fewer than a 32 x 32 grid. Bounds the allocation and the recomputation's passes.
constexpr size_t kGridTextBytesPerDot = 16;
// This floor lets small texts pass. A 3200-byte text would allow only 200 dots by the ratio and
// gets 1024, while a 32000-byte text gets 2000.
constexpr int64_t kGridTextMinDots = 1024;

// The attribute's number, or the default when absent or not an integer.
int32_t AttributeOr(std::string_view element, std::string_view key, int32_t fallback) {
  int32_t value = 0;
  return StrToIntStrict(GetAttributeNumber(element, key), value) ? value : fallback;
}

}  // namespace

TControlledParameterGrid::TControlledParameterGrid(TControlledParameter* owner, TParameterList* list,
                                                   std::string_view name, int32_t cols, int32_t rows, int32_t minX,
                                                   int32_t maxX, int32_t minY, int32_t maxY)
    : TControlledParameter(owner, list, name, {}), Grid(std::make_unique<T2DEnvelopeDots>()) {
  Grid->Name = std::string(name);
  Grid->SetNumberOfDotsCol(cols);
  Grid->SetNumberOfDotsRow(rows);
  Grid->SetMinX(minX);
  Grid->SetMaxX(maxX);
  Grid->SetMinY(minY);
  Grid->SetMaxY(maxY);
  // Needs the dot counts and bounds set above, since the dots are spread over them.
  Grid->InitializeRectangular(true);
  // Attached last, so nothing done to the grid during the set-up can call back into a parameter
  // still under construction. The lambda holds a plain pointer to this parameter, which is why the
  // destructor clears it.
  Grid->OnChange = [this](T2DEnvelopeDots*) { GridChanged(); };
}

TControlledParameterGrid::~TControlledParameterGrid() {
  // The base destructor also releases the control, but by then the Grid member has been destroyed.
  // The editor has to let go here, while the grid it works on still exists.
  ReleaseController();
  // Cleared so that nothing during the grid's own destruction can reach GridChanged on a parameter
  // that is being taken apart.
  Grid->OnChange = nullptr;
}

void TControlledParameterGrid::GridChanged() {
  // The parameter's own listeners hear of the change before the owner's. Both handlers are copied
  // before the call so that they may reassign themselves, and LockCount does not hold either of
  // them back.
  if (TParameterEvent change = OnChange) change(this);
  if (Owner)
    if (TParameterEvent ownerChange = Owner->OnParameterChange) ownerChange(Owner);
}

std::string TControlledParameterGrid::GetXMLTag() const { return "grid name=\"" + Name + "\""; }

std::string TControlledParameterGrid::GetXML() const {
  const T2DEnvelopeDots& g = *Grid;
  std::string text = "<" + GetXMLTag() + " colcount=" + Quoted(g.Cols) + " rowcount=" + Quoted(g.Rows) +
                     " maxx=" + Quoted(g.MaxX) + " maxy=" + Quoted(g.MaxY) + " minx=" + Quoted(g.MinX) +
                     " miny=" + Quoted(g.MinY) + " circular=" + Quoted(g.Circular ? 1 : 0) + ">\n";
  for (int32_t r = 0; r < g.Rows; ++r)
    for (int32_t c = 0; c < g.Cols; ++c) {
      // Dots are stored by column and then row, but written row by row. In a grid of 3 columns,
      // the dot at row 1, column 2 is therefore the sixth one in the text, at index 1 * 3 + 2 = 5;
      // SetFromXML relies on the same order.
      const TDotPoint d = g.Dots[size_t(c)][size_t(r)];
      text += "<pointpinned>" + std::string(d.Pinned ? "1" : "0") + "</pointpinned>\n<pointx>" + std::to_string(d.X) +
              "</pointx>\n<pointy>" + std::to_string(d.Y) + "</pointy>\n<pointz>" + std::to_string(d.Value) +
              "</pointz>\n";
    }
  return text + "</grid>\n";
}

bool TControlledParameterGrid::SetFromXML(std::string_view text) {
  const std::string element = GetElement(text, "grid", false);
  if (element.empty()) return false;
  // The counts come from the text, so they are bounded by its size before any dot is allocated.
  // All checks that can fail are made before the first change to the grid.
  const int64_t dotLimit = std::max<int64_t>(kGridTextMinDots, int64_t(text.size() / kGridTextBytesPerDot));
  const int32_t cols = StrToIntLenient(GetAttributeNumber(element, "colcount=\""));
  if (cols <= 0 || cols > dotLimit) {
    ShowMessage("Error parsing Grid cols from XML: " + std::string(text));
    return false;
  }
  const int32_t rows = StrToIntLenient(GetAttributeNumber(element, "rowcount=\""));
  // The product is formed in 64 bits: two int32 counts that each look plausible could overflow 32
  // bits and slip under the limit.
  if (rows <= 0 || int64_t(rows) * cols > dotLimit) {
    ShowMessage("Error parsing Grid rows from XML: " + std::string(text));
    return false;
  }
  const bool circular = GetAttributeNumber(element, "circular=\"") == "1";
  T2DEnvelopeDots& g = *Grid;
  // Compared before the setters below overwrite the old counts and the circular flag; afterwards
  // the difference could no longer be seen.
  const bool layoutChanged = rows != g.Rows || cols != g.Cols || circular != g.Circular;
  g.SetNumberOfDotsRow(rows);
  g.SetNumberOfDotsCol(cols);
  g.Circular = circular;
  g.SetMaxX(AttributeOr(element, "maxx=\"", 1000));
  g.SetMaxY(AttributeOr(element, "maxy=\"", 1000));
  g.SetMinX(AttributeOr(element, "minx=\"", -1000));
  g.SetMinY(AttributeOr(element, "miny=\"", -1000));
  // Comes after the bounds so that the fresh layout is made with the new ones. When only the
  // bounds or the points differ, the existing dots are kept and overwritten in the loop below.
  if (layoutChanged) g.Initialize();

  const size_t n = size_t(rows) * size_t(cols);
  const auto pinned = IndexedElements(element, "pointpinned", n);
  const auto xs = IndexedElements(element, "pointx", n);
  const auto ys = IndexedElements(element, "pointy", n);
  const auto zs = IndexedElements(element, "pointz", n);
  for (int32_t c = 0; c < cols; ++c)
    for (int32_t r = 0; r < rows; ++r) {
      // Turns column and row into the position in the row-by-row text, so the order of these two
      // loops does not matter. With 3 columns, column 2 of row 1 reads element 5.
      const size_t k = size_t(r) * size_t(cols) + size_t(c);
      // Starts from the dot already in the grid, so a field that the text does not carry keeps its
      // value. The four fields below are always overwritten, with 0 where their element is absent.
      TDotPoint d = g.Dots[size_t(c)][size_t(r)];
      d.X = ElementNumber(xs, k);
      d.Y = ElementNumber(ys, k);
      d.Value = ElementNumber(zs, k);
      d.Pinned = ElementNumber(pinned, k) == 1 ? 1 : 0;
      g.Dots[size_t(c)][size_t(r)] = d;
    }
  // Must wait until the loop is done, so that it works on the dots of the new text and not on a
  // mix of old and new ones.
  g.InterpolateUntouchedDots();
  // The constructor's handler turns this into GridChanged, which informs the parameter's listeners
  // and then the owner.
  if (g.OnChange) g.OnChange(&g);
  return true;
}

bool TControlledParameterGrid::LoadFromStream(std::istream& stream) {
  // The position in the message lies behind the four tag bytes, since they are consumed even when
  // they do not match. The grid is not touched on this path.
  if (ReadParameterTag(stream, ParameterTag::Grid) != TTagMatch::Expected) {
    ShowMessageProc("Error in TControlledParameterGrid.LoadFromStream, data corrupt at position " + Position(stream) +
                    " while reading " + Name);
    return false;
  }
  return Grid->LoadFromStream(stream, true);
}

int32_t TControlledParameterGrid::SaveToStream(std::ostream& stream) {
  const std::streamoff start = stream.tellp();
  WriteParameterTag(stream, ParameterTag::Grid);
  Grid->SaveToStream(stream);
  // The length of the grid's block is not known here, so a stream that cannot tell its position
  // gives 0 and not an estimate.
  return BytesSince(stream, start, 0);
}

std::string TControlledParameterGrid::ClassName() const { return "TControlledParameterGrid"; }

// --- TControlledParameterColorWheel ---

namespace {
constexpr int32_t kCWDotPointVersion = 1;
}

TControlledParameterColorWheel::TControlledParameterColorWheel(TControlledParameter* owner, TParameterList* list,
                                                               std::string_view name)
    : TControlledParameter(owner, list, name, {}) {}

std::string TControlledParameterColorWheel::GetXMLTag() const { return "colorwheel name=\"" + Name + "\""; }

std::string TControlledParameterColorWheel::GetXML() const {
  return "<" + GetXMLTag() + ">\n<x>" + std::to_string(Point.X) + "</x>\n<y>" + std::to_string(Point.Y) +
         "</y>\n<brightness>" + std::to_string(Point.Brightness) + "</brightness>\n</colorwheel>\n";
}

bool TControlledParameterColorWheel::SetFromXML(std::string_view text) {
  // The fields are parsed into a copy and stored together at the end. If x reads as 12 and y is
  // not an integer, the method returns false and Point still has its old X.
  TCWDotPoint point = Point;
  const std::pair<const char*, int32_t*> fields[] = {{"x", &point.X}, {"y", &point.Y}, {"brightness", &point.Brightness}};
  for (const auto& [tag, field] : fields) {
    if (text.find("<" + std::string(tag)) == std::string_view::npos) continue;
    if (!StrToIntStrict(GetElement(text, tag, true), *field)) return false;
  }
  Point = point;
  return true;
}

bool TControlledParameterColorWheel::LoadFromStream(std::istream& stream) {
  // Returns false so that each failing read can report and leave in a single statement. Position
  // clears the stream's error state on the way.
  auto corrupt = [&] {
    ShowMessageProc("Error in TControlledParameterColorWheel.LoadFromStream, data corrupt at position " +
                    Position(stream) + " while reading " + Name);
    return false;
  };
  if (ReadParameterTag(stream, ParameterTag::ColorWheel) != TTagMatch::Expected) return corrupt();
  int32_t version = 0;
  TCWDotPoint point;
  if (!ReadLE32(stream, version)) return corrupt();
  // A newer version is reported but still read as the same three integers; an older or equal
  // number passes silently. A change to the layout therefore needs its own branch here as well as
  // a higher kCWDotPointVersion.
  if (version > kCWDotPointVersion) ShowMessageProc("Error loading TCWDotPoint, incompatible version");
  // The order must match SaveToStream. The values go into a local point, so a stream that ends
  // after X leaves Point unchanged.
  if (!ReadLE32(stream, point.X) || !ReadLE32(stream, point.Y) || !ReadLE32(stream, point.Brightness)) return corrupt();
  Point = point;
  return true;
}

int32_t TControlledParameterColorWheel::SaveToStream(std::ostream& stream) {
  WriteParameterTag(stream, ParameterTag::ColorWheel);
  WriteLE32(stream, kCWDotPointVersion);
  WriteLE32(stream, Point.X);
  WriteLE32(stream, Point.Y);
  WriteLE32(stream, Point.Brightness);
  // A fixed size and not a measured one: 4 bytes of tag, 4 of version and three values of 4. It
  // has to change together with the fields written above.
  return 20;
}

std::string TControlledParameterColorWheel::ClassName() const { return "TControlledParameterColorWheel"; }

// --- TControlledParameterCurve ---

namespace {
constexpr size_t kCurveNameBytes = 63;
}

TControlledParameterCurve::TControlledParameterCurve(TControlledParameter* owner, TParameterList* list,
                                                     std::string_view name, int32_t kind)
    : TControlledParameter(owner, list, name, {}), Curve(std::make_unique<TEnvelopeDots>()) {
  Curve->SetKind(static_cast<uint8_t>(kind));
  // Only the curve's own copy of the name is cut to 63 bytes; the parameter's Name stays whole and
  // is the one used in the tag text.
  Curve->CurveName = CutUTF8(name, kCurveNameBytes);
  // The qualified call runs exactly this override during construction and gives the parameter and
  // its curve the same flag. It needs Curve, which the initialiser list has already created.
  TControlledParameterCurve::SetIsolate(false);
}

// Curve is destroyed right after this body and before the base destructor runs, so leaving the
// release to the base would let the editor hold a curve that is gone.
TControlledParameterCurve::~TControlledParameterCurve() { ReleaseController(); }

void TControlledParameterCurve::SetIsolate(bool flag) {
  // The flag exists twice and both copies must move together. Assigning Isolate directly would
  // leave the curve acting on the old setting.
  Isolate = flag;
  Curve->Isolate = flag;
}

std::string TControlledParameterCurve::GetXMLTag() const { return "curve name=\"" + Name + "\""; }

std::string TControlledParameterCurve::GetXML() const {
  // The clamp keeps the loop inside the fixed Dots array whatever Count holds. The points
  // attribute is written from the same clamped number, so it agrees with the pairs that follow.
  const int32_t n = std::clamp(Curve->Count, 0, TEnvelopeDots::kMaxDots);
  std::string text = "<" + GetXMLTag() + " points=" + Quoted(n) + ">\n";
  for (int32_t i = 0; i < n; ++i)
    text += "<pointx>" + std::to_string(Curve->Dots[i].X) + "</pointx>\n<pointy>" + std::to_string(Curve->Dots[i].Y) +
            "</pointy>\n";
  return text + "</curve>\n";
}

bool TControlledParameterCurve::SetFromXML(std::string_view text) {
  const std::string element = GetElement(text, "curve", false);
  if (element.empty()) return false;
  const int32_t n = StrToIntLenient(GetAttributeNumber(element, "points=\""));
  // The curve holds at most 131 points.
  if (n <= 0 || n > TEnvelopeDots::kMaxDots) {
    ShowMessage("Error parsing curve from XML: " + std::string(text));
    return false;
  }
  const auto xs = IndexedElements(element, "pointx", size_t(n));
  const auto ys = IndexedElements(element, "pointy", size_t(n));
  // The count was checked against kMaxDots above, so the loop stays within Dots. A declared point
  // without elements becomes 0, 0: with points="3" and two pairs, the third point lands there.
  Curve->Count = n;
  for (int32_t i = 0; i < n; ++i) {
    Curve->Dots[i].X = ElementNumber(xs, size_t(i));
    Curve->Dots[i].Y = ElementNumber(ys, size_t(i));
  }
  // The points have changed, so whatever was worked out from the old ones no longer holds. The
  // flag is lowered before the event, so a handler that uses the curve already finds it marked.
  Curve->Calculated = false;
  // The sender passed on is the curve's Editor, not this parameter. This method does not call the
  // parameter's own OnChange itself.
  if (Curve->OnChange) Curve->OnChange(Curve->Editor);
  return true;
}

bool TControlledParameterCurve::LoadFromStream(std::istream& stream) {
  if (ReadParameterTag(stream, ParameterTag::Curve) != TTagMatch::Expected) {
    ShowMessageProc("Error in TControlledParameterCurve.LoadFromStream, data corrupt at position " + Position(stream) +
                    " while reading " + Name);
    return false;
  }
  return Curve->LoadFromStream(stream);
}

int32_t TControlledParameterCurve::SaveToStream(std::ostream& stream) {
  const std::streamoff start = stream.tellp();
  WriteParameterTag(stream, ParameterTag::Curve);
  Curve->SaveToStream(stream);
  // The fallback is 4 bytes of tag, 20 for the fixed part of the block and 12 per point, so a
  // two-point curve gives 48. It is used only when the stream cannot tell its position.
  return BytesSince(stream, start, 4 + 20 + 12 * std::clamp(Curve->Count, 0, TEnvelopeDots::kMaxDots));
}

std::string TControlledParameterCurve::ClassName() const { return "TControlledParameterCurve"; }

}  // namespace chromlet
