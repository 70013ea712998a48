// The text weight file (format in NeuralNetwork.h): the structure lines are compared with the
// network's own, then exactly WeightCount() numbers are read with std::from_chars into new
// arrays, which replace the layer's only when the whole file was sound.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/NeuralNetwork.h"

namespace chromlet {

namespace {

// Room allowed per number (digits, sign, exponent and generous white space) and for the
// structure part; a larger file is refused before it is read.
constexpr uint64_t kMaxBytesPerNumber = 64;
constexpr uint64_t kMaxStructureBytes = 1 << 16;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Words of a line joined by single blanks, so "TNNetMaxPoolPortable  2" matches.
std::string Words(std::string_view line) {
  std::string out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) {
      if (!out.empty()) out += ' ';
      out.append(line.substr(start, i - start));
    }
  }
  return out;
}

std::string Quote(std::string_view s) {
  constexpr size_t kShown = 60;  // a binary file must not flood the report
  std::string q = "\"";
  for (char c : s.substr(0, kShown)) q += (c >= 32 && c < 127) ? c : '?';
  if (s.size() > kShown) q += "...";
  return q + "\"";
}

// Numbers are runs of characters other than white space. The text is split at white space
// into pieces for up to 8 threads; each counts its numbers first, so every piece knows the
// index of its first one and parses straight into place. Results do not depend on the split.
struct TNumberScan {
  size_t Count = 0;                          // numbers in the text
  size_t FirstBad = SIZE_MAX;                // index of the first that is not a finite single
};

constexpr size_t kBytesPerThread = 1 << 20;
constexpr size_t kMaxParseThreads = 8;

size_t CountNumbers(const char* p, const char* end) {
  size_t n = 0;
  bool inNumber = false;
  for (; p < end; ++p) {
    const bool blank = IsBlank(*p);
    n += !blank && !inNumber;
    inNumber = !blank;
  }
  return n;
}

// Parses the numbers of one piece into values[first ...], stopping at the end of the array.
size_t FirstBadNumber(const char* p, const char* end, size_t first, std::vector<float>& values) {
  size_t index = first;
  while (index < values.size()) {
    while (p < end && IsBlank(*p)) ++p;
    if (p == end) break;
    const char* stop = p;
    while (stop < end && !IsBlank(*stop)) ++stop;
    float& value = values[index];
    const auto [next, ec] = std::from_chars(p, stop, value);
    if (ec != std::errc() || next != stop || !std::isfinite(value)) return index;
    p = stop;
    ++index;
  }
  return SIZE_MAX;
}

TNumberScan ScanNumbers(const char* begin, const char* end, std::vector<float>& values) {
  const size_t length = size_t(end - begin);
  const size_t pieces = std::clamp<size_t>(length / kBytesPerThread, 1, kMaxParseThreads);
  std::vector<const char*> cut(pieces + 1, end);
  cut[0] = begin;
  for (size_t i = 1; i < pieces; ++i) {
    const char* c = std::max(cut[i - 1], begin + length * i / pieces);
    while (c < end && !IsBlank(*c)) ++c;
    cut[i] = c;
  }
  std::vector<size_t> counts(pieces), bad(pieces, SIZE_MAX);
  auto runAll = [&](const auto& work) {
    std::vector<std::thread> pool;
    try {
      for (size_t i = 1; i < pieces; ++i) pool.emplace_back(work, i);
    } catch (const std::system_error&) {
      // Fewer threads than asked: this one takes the pieces left over.
    }
    work(0);
    for (size_t i = pool.size() + 1; i < pieces; ++i) work(i);
    for (auto& t : pool) t.join();
  };
  runAll([&](size_t i) { counts[i] = CountNumbers(cut[i], cut[i + 1]); });
  std::vector<size_t> firstIndex(pieces, 0);
  for (size_t i = 1; i < pieces; ++i) firstIndex[i] = firstIndex[i - 1] + counts[i - 1];
  runAll([&](size_t i) {
    if (firstIndex[i] < values.size()) bad[i] = FirstBadNumber(cut[i], cut[i + 1], firstIndex[i], values);
  });
  TNumberScan scan;
  scan.Count = firstIndex[pieces - 1] + counts[pieces - 1];
  scan.FirstBad = *std::min_element(bad.begin(), bad.end());
  return scan;
}

bool ReadWholeFile(const std::string& path, uint64_t limit, std::string& data, bool& tooLarge) {
  tooLarge = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (ok && uint64_t(st.st_size) > limit) {
    tooLarge = true;
    ok = false;
  }
  if (ok) {
    data.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    data.resize(done);  // a file that shrank while read is parsed as far as it goes
  }
  ::close(fd);
  return ok;
}

}  // namespace

bool THistoricalNets::LoadWeightsFromFile(const std::string& utf8Path) {
  try {
    const uint64_t limit = uint64_t(WeightCount()) * kMaxBytesPerNumber + kMaxStructureBytes;
    std::string text;
    bool tooLarge = false;
    if (!ReadWholeFile(utf8Path, limit, text, tooLarge)) {
      Report(tooLarge ? "Error in THistoricalNets.LoadWeights, file too large: " + utf8Path
                      : "Error in THistoricalNets.LoadWeights, cannot read " + utf8Path);
      return false;
    }
    return LoadWeightsFromText(text);
  } catch (const std::exception& e) {
    Report(std::string("Exception in THistoricalNets.LoadWeights: ") + e.what());
    return false;
  }
}

bool THistoricalNets::LoadWeightsFromText(std::string_view text) {
  const std::string where = "Error in THistoricalNets.LoadWeights, ";
  try {
    // Structure: every line up to the one holding ">".
    size_t pos = 0;
    size_t line = 0;
    bool separator = false;
    while (pos < text.size()) {
      const size_t end = std::min(text.find('\n', pos), text.size());
      const std::string_view row = Trim(text.substr(pos, end - pos));
      pos = end + 1;
      if (row == ">") {
        separator = true;
        break;
      }
      if (line >= layers_.size()) {
        Report(where + "more than " + std::to_string(layers_.size()) + " layers");
        return false;
      }
      const std::string expected = layers_[line]->StructureLine();
      if (Words(row) != expected) {
        Report(where + "layer " + std::to_string(line) + " is " + Quote(row) + " instead of \"" +
               expected + "\"");
        return false;
      }
      ++line;
    }
    if (!separator) {
      Report(where + "no \">\" line after the structure");
      return false;
    }
    if (line != layers_.size()) {
      Report(where + std::to_string(line) + " layers instead of " + std::to_string(layers_.size()));
      return false;
    }
    pos = std::min(pos, text.size());

    // Numbers: into arrays of the sizes the network fixes, never sizes read from the file.
    const size_t expected = WeightCount();
    std::vector<float> all(expected);
    const TNumberScan scan = ScanNumbers(text.data() + pos, text.data() + text.size(), all);
    if (scan.FirstBad < expected) {
      Report(where + "number " + std::to_string(scan.FirstBad) + " is not a finite number");
      return false;
    }
    if (scan.Count < expected) {
      Report(where + "the file ends before number " + std::to_string(scan.Count));
      return false;
    }
    if (scan.Count > expected) {
      Report(where + "data after the last of " + std::to_string(expected) + " numbers");
      return false;
    }
    std::vector<std::vector<float>> biases(layers_.size()), weights(layers_.size());
    const float* next = all.data();
    for (size_t i = 0; i < layers_.size(); ++i) {
      biases[i].assign(next, next + layers_[i]->biases_.size());
      next += biases[i].size();
      weights[i].assign(next, next + layers_[i]->weights_.size());
      next += weights[i].size();
    }

    for (size_t i = 0; i < layers_.size(); ++i) {
      layers_[i]->biases_.swap(biases[i]);
      layers_[i]->weights_.swap(weights[i]);
      PackConvolution(i);
    }
    return true;
  } catch (const std::exception& e) {
    Report(std::string("Exception in THistoricalNets.LoadWeights: ") + e.what());
    return false;
  }
}

std::string THistoricalNets::SaveWeightsToText() const {
  std::string out;
  for (const auto& l : layers_) out += l->StructureLine() + "\n";
  out += ">\n";
  char buffer[32];
  for (const auto& l : layers_) {
    if (l->biases_.empty() && l->weights_.empty()) continue;
    bool firstNumber = true;
    for (const std::vector<float>* v : {&l->biases_, &l->weights_})
      for (float value : *v) {
        if (!firstNumber) out += ' ';
        firstNumber = false;
        // The shortest text that reads back as the same single.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, r.ptr);
      }
    out += '\n';
  }
  return out;
}

bool THistoricalNets::SaveWeightsToFile(const std::string& utf8Path) const {
  try {
    const std::string text = SaveWeightsToText();
    const int fd = ::open(utf8Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
      Report("Error in THistoricalNets.SaveWeights, cannot create " + utf8Path);
      return false;
    }
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    const bool ok = ::close(fd) == 0 && done == text.size();
    if (!ok) Report("Error in THistoricalNets.SaveWeights, cannot write " + utf8Path);
    return ok;
  } catch (const std::exception& e) {
    Report(std::string("Exception in THistoricalNets.SaveWeights: ") + e.what());
    return false;
  }
}

}  // namespace chromlet
