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
#include <cstring>
#include <exception>
#include <system_error>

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

    // Numbers: into new arrays of the sizes the network fixes, never sizes read from the file.
    std::vector<std::vector<float>> biases(layers_.size()), weights(layers_.size());
    const char* p = text.data() + pos;
    const char* const end = text.data() + text.size();
    size_t index = 0;
    auto readInto = [&](std::vector<float>& v) {
      for (float& value : v) {
        while (p < end && IsBlank(*p)) ++p;
        const auto [next, ec] = std::from_chars(p, end, value);
        if (ec != std::errc() || !std::isfinite(value) || (next < end && !IsBlank(*next))) {
          Report(where + (p == end ? "the file ends before number " + std::to_string(index)
                                   : "number " + std::to_string(index) + " is not a finite number"));
          return false;
        }
        p = next;
        ++index;
      }
      return true;
    };
    for (size_t i = 0; i < layers_.size(); ++i) {
      biases[i].resize(layers_[i]->biases_.size());
      weights[i].resize(layers_[i]->weights_.size());
      if (!readInto(biases[i]) || !readInto(weights[i])) return false;
    }
    while (p < end && IsBlank(*p)) ++p;
    if (p != end) {
      Report(where + "data after the last of " + std::to_string(index) + " numbers");
      return false;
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
