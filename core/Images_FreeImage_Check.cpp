// Header checks of image files before FreeImage decodes them. FreeImage allocates the whole
// bitmap from the header's width and height before it reads a pixel, and several of its readers
// trust sizes and offsets they find in the file; so each accepted format's header is walked
// here, inside the bytes present, and the claim is compared with what the file can hold.
//
// The bound for compressed data is the best ratio the coding can reach, so no valid file is
// refused: deflate at most 1032 bytes out per byte in, LZW 4096 out per 12-bit code (2731 per
// byte), PackBits and TGA/EXR RLE 128 per 2 bytes, Huffman JPEG at least 1 bit per 8 x 8 block.
// Codings without such a bound (fax, JBIG, LZMA, Zstandard, arithmetic JPEG, DWA) get a fixed
// number of pixels per byte. Files claiming at most kFreePixels pass on size alone.
#include "core/Images_FreeImage_internal.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace chromlet::freeimage_internal {

namespace {

// Each ratio is decoded bytes per coded byte, except the JPEG one and the unbounded one, which
// count pixels. 2731 is 4096 x 8 / 12 rounded up, 64 is 128 / 2, and 512 is eight one-bit blocks
// of 64 pixels. They are doubles because the products built from them are estimates that may
// exceed integer ranges.
constexpr double kDeflateRatio = 1032;
constexpr double kLzwRatio = 2731;
constexpr double kPackBitsRatio = 64;
constexpr double kJpegPixelsPerByte = 512;
// Pixels per byte for the codings without a useful bound (a blank fax page reaches ~14000).
constexpr double kUnboundedPixelsPerByte = 16384;

// Bounded little- and big-endian reads; every caller checks Has first.
struct TBytes {
  // A view that owns nothing: p must outlive it. Checks of nested data build a smaller TBytes over
  // the same memory, so their offsets start at zero and their reads are held to that part.
  const std::uint8_t* p;
  std::size_t n;
  // Subtracting after the first test keeps at + len from being formed, so huge 64-bit offsets from
  // a file cannot wrap round. With n = 100, (90, 10) passes, (90, 11) fails, and (101, 0) fails
  // before n - at could go below zero.
  bool Has(std::uint64_t at, std::uint64_t len) const { return at <= n && len <= n - at; }
  std::uint16_t U16(std::size_t at, bool big) const {
    return big ? std::uint16_t(p[at] << 8 | p[at + 1]) : std::uint16_t(p[at] | p[at + 1] << 8);
  }
  std::uint32_t U32(std::size_t at, bool big) const {
    std::uint32_t v = 0;
    // Byte i of the value, counted from the lowest, sits at at + i in little-endian data and at at
    // + 3 - i in big-endian data. The bytes 00 00 01 02 read big-endian give 0x102 = 258.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(p[at + std::size_t(big ? 3 - i : i)]) << (8 * i);
    return v;
  }
  std::uint64_t U64(std::size_t at, bool big) const {
    const std::uint64_t a = U32(at, big), b = U32(at + 4, big);
    return big ? (a << 32 | b) : (b << 32 | a);
  }
  std::int32_t I32LE(std::size_t at) const { return std::int32_t(U32(at, false)); }
};

std::string SizeText(std::int64_t w, std::int64_t h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

// The common verdict on a claimed size. decoded: the bytes the decoder produces;
// producible: the most the file's data can give (for uncompressed data, the bytes present).
std::string CheckClaim(std::int64_t w, std::int64_t h, double decoded, double producible,
                       bool freePixels = true) {
  // This test must come first because the next one divides by h. An empty string means accepted,
  // here and in each Check function; otherwise the text is the reason for the refusal.
  if (w < 1 || h < 1) return "The header gives an empty image size: " + SizeText(w, h);
  // Dividing the limit instead of multiplying the sides avoids an overflow. Once this has passed,
  // w * h fits and the next line may form it.
  if (w > kMaxImagePixels / h) return "The image is too large: " + SizeText(w, h) + " pixels";
  // Callers whose estimate has no slack (TGA, icon bitmaps, uncompressed PSD) pass freePixels =
  // false, so that even a tiny image must be backed by data.
  if (freePixels && w * h <= kFreePixels) return {};
  if (decoded > producible)
    return "The file holds too little image data for " + SizeText(w, h) + " pixels";
  return {};
}

// Gives the refusals for damaged headers one wording. Limits and unsupported kinds of data are
// returned as plain sentences instead, since those files need not be damaged.
std::string Corrupt(const char* format, const std::string& what) {
  return std::string("Corrupt ") + format + " file: " + what;
}

// ---- PNG (also inside icons) ----
std::string CheckPng(TBytes b) {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  // 33 bytes are the signature (8), the chunk length (4), the name (4), the 13 bytes of IHDR and
  // its checksum (4). Has must stand first, because the comparisons after it read those bytes.
  if (!b.Has(0, 33) || std::memcmp(b.p, kSignature, 8) != 0 || b.U32(8, true) != 13 ||
      std::memcmp(b.p + 12, "IHDR", 4) != 0)
    return Corrupt("PNG", "no image header");
  const std::int64_t w = b.U32(16, true), h = b.U32(20, true);
  const int depth = b.p[24], colourType = b.p[25];
  int channels = 0;
  switch (colourType) {
    case 0: channels = 1; break;
    case 2: channels = 3; break;
    case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: return Corrupt("PNG", "colour type " + std::to_string(colourType));
  }
  // channels and depth feed the row size below, so both have to be known values before the
  // estimate means anything.
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
    return Corrupt("PNG", "bit depth " + std::to_string(depth));
  double idat = 0;
  // Walks the chunks to add up the compressed data. Each step moves at least 12 bytes (length,
  // name, checksum), so the loop ends, and at is 64 bits wide, so a 32-bit length cannot wrap it.
  // A truncated file simply leaves the loop when no further chunk head fits.
  for (std::uint64_t at = 8; b.Has(at, 8);) {
    const std::uint64_t length = b.U32(std::size_t(at), true);
    const bool isIdat = std::memcmp(b.p + at + 4, "IDAT", 4) == 0;
    // A last chunk cut off by the end of the file counts only with the bytes that are there, not
    // with the length it claims.
    const std::uint64_t present = std::min<std::uint64_t>(length, b.n - at - 8);
    if (isIdat) idat += double(present);
    if (std::memcmp(b.p + at + 4, "IEND", 4) == 0) break;
    at += 12 + length;
  }
  // Each row carries one filter byte before its samples. A row of 10 RGB pixels at 8 bits takes 30
  // + 1 = 31 bytes; 10 pixels at 1 bit take 2 + 1 = 3.
  const double rowBytes = std::ceil(double(w) * channels * depth / 8) + 1;
  // The 64 extra bytes are slack for very small streams, where headers and rounding outweigh the
  // ratio.
  return CheckClaim(w, h, rowBytes * double(h), (idat + 64) * kDeflateRatio);
}

// ---- GIF: the first image, which is the one FreeImage decodes ----
std::string CheckGif(TBytes b) {
  if (!b.Has(0, 13)) return Corrupt("GIF", "no screen descriptor");
  std::uint64_t at = 13;
  // The low three bits n give 2^(n+1) colours of three bytes each: n = 7 gives 3 << 8 = 768 bytes.
  // at may now lie past the end, which the next Has finds.
  if (b.p[10] & 0x80) at += 3u << ((b.p[10] & 7) + 1);
  // Moves at over a chain of length-prefixed blocks. True means the zero-length terminator was
  // reached and at stands just behind it; false means the data ended first. With sum set, it also
  // adds up the block bytes that are present.
  auto skipSubBlocks = [&](double* sum) {
    while (b.Has(at, 1)) {
      const unsigned length = b.p[at++];
      if (length == 0) return true;
      if (sum) *sum += double(std::min<std::uint64_t>(length, b.n - std::min<std::uint64_t>(at, b.n)));
      at += length;
    }
    return false;
  };
  while (b.Has(at, 1)) {
    const std::uint8_t kind = b.p[at++];
    // An extension is its introducer, a label byte and then sub-blocks. The label's meaning does
    // not matter here, because every extension is skipped in the same way.
    if (kind == 0x21) {
      if (!b.Has(at, 1)) break;
      ++at;
      if (!skipSubBlocks(nullptr)) break;
    } else if (kind == 0x2C) {
      // at stands behind the separator, so the descriptor has nine bytes left: two for each of
      // left, top, width and height, then the flags. The tenth asked for is the first byte of the
      // colour table or the LZW code size.
      if (!b.Has(at, 10)) break;
      const std::int64_t w = b.U16(std::size_t(at + 4), false), h = b.U16(std::size_t(at + 6), false);
      const std::uint8_t flags = b.p[at + 8];
      at += 9;
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);
      if (!b.Has(at, 1)) break;
      const int codeSize = b.p[at++];
      if (codeSize < 1 || codeSize > 11) return Corrupt("GIF", "LZW code size " + std::to_string(codeSize));
      double lzw = 0;
      // The result is ignored on purpose: an image whose last blocks are cut off is still judged
      // by the bytes that were found.
      skipSubBlocks(&lzw);
      return CheckClaim(w, h, double(w) * double(h), (lzw + 16) * kLzwRatio);
    } else {
      // Any other byte, the trailer included, ends the search, so a file that reaches it before an
      // image descriptor is reported as having no image.
      break;
    }
  }
  return Corrupt("GIF", "no image");
}

// ---- JPEG: the frame header and where the entropy-coded data starts ----
std::string CheckJpeg(TBytes b) {
  if (!b.Has(0, 2) || b.p[0] != 0xFF || b.p[1] != 0xD8) return Corrupt("JPEG", "no start of image");
  std::int64_t w = 0, h = 0;
  bool arithmetic = false, frame = false;
  std::uint64_t at = 2;
  while (b.Has(at, 2)) {
    if (b.p[at] != 0xFF) return Corrupt("JPEG", "marker expected at byte " + std::to_string(at));
    const std::uint8_t marker = b.p[at + 1];
    // Only one byte is skipped, because the second 0xFF may itself be the start of the real
    // marker.
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    at += 2;
    // These markers stand alone without a length field. Reading the next two bytes as a length
    // would put the walk out of step.
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (marker == 0xD9) break;
    if (!b.Has(at, 2)) break;
    const std::uint32_t length = b.U16(std::size_t(at), true);
    if (length < 2) return Corrupt("JPEG", "segment length " + std::to_string(length));
    // The range 0xC0 to 0xCF holds the frame headers except for 0xC4 (Huffman tables), 0xC8
    // (reserved) and 0xCC (arithmetic conditioning), which carry no image size.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof && !frame) {
      // Eight bytes reach through length (2), precision (1), height (2), width (2) and component
      // count (1). Height comes before width, hence the offsets 3 and 5.
      if (length < 8 || !b.Has(at, 8)) return Corrupt("JPEG", "short frame header");
      h = b.U16(std::size_t(at + 3), true);
      w = b.U16(std::size_t(at + 5), true);
      arithmetic = marker >= 0xC9;
      frame = true;
    }
    if (marker == 0xDA) {
      if (!frame) return Corrupt("JPEG", "scan before the frame header");
      // Everything behind the first scan's header counts as coded data, including later scans and
      // the tables between them. That can only raise the estimate, so a progressive file is not
      // refused for being split into scans. The min keeps the subtraction at zero or above when
      // the scan header is cut off.
      const double entropy = double(b.n - std::min<std::uint64_t>(at + length, b.n));
      // Arithmetic coding can spend less than a bit per block, so its allowance becomes 512 x 32 =
      // 16384 pixels per byte, the same figure as kUnboundedPixelsPerByte.
      const double perByte = kJpegPixelsPerByte * (arithmetic ? 32 : 1);
      return CheckClaim(w, h, double(w) * double(h), (entropy + 64) * perByte);
    }
    // The length counts its own two bytes, and at still points at them, so this lands on the next
    // marker.
    at += length;
  }
  return Corrupt("JPEG", frame ? "no image data" : "no frame header");
}

// ---- TGA: header, colour map, then pixels raw or in RLE packets ----
std::string CheckTga(TBytes b) {
  if (!b.Has(0, 18)) return Corrupt("TGA", "short header");
  const unsigned idLength = b.p[0], mapType = b.p[1], type = b.p[2];
  const unsigned mapLength = b.U16(5, false), mapEntryBits = b.p[7];
  const std::int64_t w = b.U16(12, false), h = b.U16(14, false);
  const unsigned depth = b.p[16];
  // The run-length types 9, 10 and 11 are types 1, 2 and 3 plus eight. Other values of 9 and above
  // also set rle, but the type test below refuses them.
  const bool mapped = type == 1 || type == 9, rle = type >= 9;
  if (mapType > 1 || !(type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11))
    return Corrupt("TGA", "image type " + std::to_string(type) + ", colour map type " + std::to_string(mapType));
  // A colour-mapped image must have a map and 8-bit indices. The other types take their depth from
  // the list, and a map they carry unused is still skipped when start is worked out.
  if (mapped ? (mapType != 1 || depth != 8) : !(depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32))
    return Corrupt("TGA", std::to_string(depth) + " bits per pixel");
  if (mapType == 1 && !(mapEntryBits == 15 || mapEntryBits == 16 || mapEntryBits == 24 || mapEntryBits == 32))
    return Corrupt("TGA", "colour map entries of " + std::to_string(mapEntryBits) + " bits");
  // Map entries occupy whole bytes, so 15 bits take two. A map of 256 entries at 24 bits without
  // an ID field gives 18 + 0 + 768 = 786.
  const std::uint64_t start = 18 + idLength + (mapType == 1 ? std::uint64_t(mapLength) * ((mapEntryBits + 7) / 8) : 0);
  if (start > b.n) return Corrupt("TGA", "the colour map runs past the end of the file");
  // Integer division rounds up to whole bytes before the conversion: 15 bits give 2. For 24-bit
  // RLE, a packet of 1 + 3 bytes can then give 128 x 3 = 384 bytes, 96 for each byte present.
  const double pixelBytes = (depth + 7) / 8;
  const double present = double(b.n - start);
  // An RLE packet gives at most 128 pixels for its count byte and one pixel value.
  const double producible = rle ? present / (1 + pixelBytes) * 128 * pixelBytes : present;
  return CheckClaim(w, h, double(w) * double(h) * pixelBytes, producible, false);
}

// ---- ICO: the first entry, a bitmap without file header or a PNG ----
std::string CheckIco(TBytes b) {
  if (!b.Has(0, 6) || b.U16(0, false) != 0 || (b.U16(2, false) != 1 && b.U16(2, false) != 2))
    return Corrupt("ICO", "no icon directory");
  const unsigned count = b.U16(4, false);
  if (count == 0 || !b.Has(6, std::uint64_t(count) * 16)) return Corrupt("ICO", "the directory runs past the end of the file");
  // The directory head takes 6 bytes, and the offset is the last field of a 16-byte entry, at 12,
  // hence 18.
  const std::uint64_t offset = b.U32(18, false);
  if (!b.Has(offset, 8)) return Corrupt("ICO", "the first image lies outside the file");
  // The view runs to the end of the file rather than for the size the entry states, so the data
  // test below measures what is really present.
  const TBytes image{b.p + offset, b.n - std::size_t(offset)};
  if (image.p[0] == 0x89 && std::memcmp(image.p + 1, "PNG", 3) == 0) return CheckPng(image);
  // The message may read the first four bytes even when fewer than 40 are present, because at
  // least 8 were checked above.
  if (!image.Has(0, 40) || image.U32(0, false) != 40)
    return Corrupt("ICO", "bitmap header of " + std::to_string(image.U32(0, false)) + " bytes");
  const std::int64_t w = image.I32LE(4), doubleHeight = image.I32LE(8);
  const unsigned bits = image.U16(14, false);
  const std::uint32_t compression = image.U32(16, false), coloursUsed = image.U32(32, false);
  // The height counts the colour rows and the mask rows; a negative one is no icon.
  const std::int64_t h = doubleHeight / 2;
  if (w < 1 || h < 1) return "The header gives an empty image size: " + SizeText(w, h);
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return Corrupt("ICO", std::to_string(bits) + " bits per pixel");
  if (compression != 0) return Corrupt("ICO", "compression " + std::to_string(compression));
  // The bits <= 8 test also guards the shift. The limit keeps the palette size below small: at
  // most 256 x 4 bytes.
  if (bits <= 8 && coloursUsed > (1u << bits)) return Corrupt("ICO", std::to_string(coloursUsed) + " palette colours");
  // A count of zero stands for the full palette of the depth: 4 bits give 16 x 4 = 64 bytes.
  // Deeper bitmaps have no palette counted.
  const std::int64_t palette = bits <= 8 ? (coloursUsed ? coloursUsed : (1 << bits)) * 4 : 0;
  // Bitmap rows are padded to four bytes: 33 pixels at 1 bit give floor(64 / 32) x 4 = 8.
  const double rowBytes = std::floor((double(w) * bits + 31) / 32) * 4;
  // image.n starts at the bitmap header, so the header and palette belong in the decoded size too.
  // A 32 x 32 icon at 32 bits needs 40 + 4096 = 4136 bytes; the mask rows are not asked for.
  return CheckClaim(w, h, 40 + double(palette) + rowBytes * double(h), double(image.n), false);
}

// ---- PSD and PSB: header, three length-prefixed sections, then the merged image ----
std::string CheckPsd(TBytes b) {
  if (!b.Has(0, 26) || std::memcmp(b.p, "8BPS", 4) != 0) return Corrupt("PSD", "no header");
  const unsigned version = b.U16(4, true);
  const unsigned channels = b.U16(12, true), depth = b.U16(22, true);
  const std::int64_t h = b.U32(14, true), w = b.U32(18, true);
  const std::int64_t maxSide = version == 2 ? 300000 : 30000;
  if (version != 1 && version != 2) return Corrupt("PSD", "version " + std::to_string(version));
  if (channels < 1 || channels > 56) return Corrupt("PSD", std::to_string(channels) + " channels");
  if (depth != 1 && depth != 8 && depth != 16 && depth != 32) return Corrupt("PSD", "depth " + std::to_string(depth));
  if (w > maxSide || h > maxSide) return "The image is too large: " + SizeText(w, h) + " pixels";
  std::uint64_t at = 26;
  // Only the lengths matter here; the contents of the sections are skipped. In version 2 the third
  // section has an 8-byte length where the others keep 4, so a wrong width would put the
  // compression field in the wrong place.
  for (int section = 0; section < 3; ++section) {
    const bool wide = section == 2 && version == 2;
    if (!b.Has(at, wide ? 8 : 4)) return Corrupt("PSD", "a section runs past the end of the file");
    const std::uint64_t length = wide ? b.U64(std::size_t(at), true) : b.U32(std::size_t(at), true);
    at += wide ? 8 : 4;
    // Checked before at moves, so at never passes the end and the b.n - at below cannot go under
    // zero.
    if (!b.Has(at, length)) return Corrupt("PSD", "a section runs past the end of the file");
    at += length;
  }
  if (!b.Has(at, 2)) return Corrupt("PSD", "no image data");
  const unsigned compression = b.U16(std::size_t(at), true);
  at += 2;
  const double present = double(b.n - at);
  // The channels are stored one after another as separate planes, so a row is rounded up to whole
  // bytes per channel and not per pixel.
  const double decoded = std::ceil(double(w) * depth / 8) * double(h) * channels;
  switch (compression) {
    case 0: return CheckClaim(w, h, decoded, present, false);
    case 1: {
      // The table holds one packed length for each row of each channel. It must be shown to be
      // present here, since the loop below reads its entries without testing them again.
      const double table = double(h) * channels * (version == 2 ? 4 : 2);
      if (table > present) return Corrupt("PSD", "the row table runs past the end of the file");
      if (std::string why = CheckClaim(w, h, decoded, (present - table) * kPackBitsRatio); !why.empty())
        return why;
      // FreeImage's PackBits decoder trusts the runs: every row must give exactly its bytes
      // from exactly its table entry, inside the file.
      const std::uint64_t rows = std::uint64_t(h) * channels, rowBytes = (std::uint64_t(w) * depth + 7) / 8;
      const unsigned entryBytes = version == 2 ? 4 : 2;
      // The packed rows follow the table without gaps, so in advances by exactly each row's table
      // entry.
      std::uint64_t in = at + rows * entryBytes;
      for (std::uint64_t row = 0; row < rows; ++row) {
        const std::size_t entry = std::size_t(at + row * entryBytes);
        const std::uint64_t packed = version == 2 ? b.U32(entry, true) : b.U16(entry, true);
        if (!b.Has(in, packed)) return Corrupt("PSD", "RLE row " + std::to_string(row) + " runs past the end of the file");
        std::uint64_t out = 0, i = in;
        const std::uint64_t end = in + packed;
        while (i < end) {
          // The count byte is signed. 2 means three literal bytes follow; 0xFE is -2 and means one
          // byte repeated 1 + 2 = 3 times; -128 does nothing and takes no further byte.
          const int n = static_cast<std::int8_t>(b.p[i++]);
          if (n == -128) continue;
          const std::uint64_t length = n >= 0 ? std::uint64_t(n) + 1 : std::uint64_t(1 - n);
          const std::uint64_t take = n >= 0 ? length : 1;
          // i <= end and out <= rowBytes hold on every pass, so neither subtraction can wrap. The
          // test comes before both are advanced, which is what keeps that true.
          if (take > end - i || length > rowBytes - out)
            return Corrupt("PSD", "RLE row " + std::to_string(row) + " does not fit its size");
          i += take;
          out += length;
        }
        if (out != rowBytes) return Corrupt("PSD", "RLE row " + std::to_string(row) + " does not fit its size");
        in = end;
      }
      return {};
    }
    // Both deflate variants share one bound, because the prediction used by the second changes the
    // values but not the number of bytes.
    case 2:
    case 3: return CheckClaim(w, h, decoded, (present + 64) * kDeflateRatio);
    default: return Corrupt("PSD", "compression " + std::to_string(compression));
  }
}

// ---- TIFF and BigTIFF: the first directory, which is the page FreeImage decodes ----
std::string CheckTiff(TBytes b) {
  if (!b.Has(0, 8)) return Corrupt("TIFF", "short header");
  // Only the first byte picks the byte order. The magic number is then read in that order and must
  // come out as 42 or 43.
  const bool big = b.p[0] == 'M';
  const unsigned magic = b.U16(2, big);
  const bool bigTiff = magic == 43;
  if (!bigTiff && magic != 42) return Corrupt("TIFF", "no header");
  if (bigTiff && (!b.Has(0, 16) || b.U16(4, big) != 8)) return Corrupt("TIFF", "no BigTIFF header");
  const std::uint64_t ifd = bigTiff ? b.U64(8, big) : b.U32(4, big);
  const std::uint64_t countBytes = bigTiff ? 8 : 2, entryBytes = bigTiff ? 20 : 12, valueBytes = bigTiff ? 8 : 4;
  if (!b.Has(ifd, countBytes)) return Corrupt("TIFF", "the first directory lies outside the file");
  const std::uint64_t entries = bigTiff ? b.U64(std::size_t(ifd), big) : b.U16(std::size_t(ifd), big);
  // Dividing the room that is left avoids multiplying a 64-bit entry count from the file. It also
  // bounds the loop below by the file's own size.
  if (entries == 0 || entries > (b.n - ifd - countBytes) / entryBytes)
    return Corrupt("TIFF", "the first directory runs past the end of the file");

  struct TField {
    unsigned type = 0;
    std::uint64_t count = 0, at = 0;  // at: where the values start
  };
  auto typeBytes = [](unsigned type) -> unsigned {
    switch (type) {
      case 1: case 2: case 6: case 7: return 1;
      case 3: case 8: return 2;
      case 4: case 9: case 11: case 13: return 4;
      case 5: case 10: case 12: case 16: case 17: case 18: return 8;
      default: return 0;
    }
  };
  std::optional<TField> width, length, bitsPerSample, compression, samples, stripOffsets, stripCounts,
      tileOffsets, tileCounts;
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::size_t e = std::size_t(ifd + countBytes + i * entryBytes);
    const unsigned tag = b.U16(e, big), type = b.U16(e + 2, big);
    const std::uint64_t count = bigTiff ? b.U64(e + 4, big) : b.U32(e + 4, big);
    const unsigned size = typeBytes(type);
    if (size == 0) continue;  // libtiff skips types it does not know
    // Must come before count * size is formed: with count held to b.n / size the product cannot
    // exceed the file size, let alone overflow.
    if (count > b.n / size) return Corrupt("TIFF", "tag " + std::to_string(tag) + " runs past the end of the file");
    // The count field is as wide as the value field in both layouts, so one expression finds the
    // value: 4 + 4 = 8 in a classic entry, 4 + 8 = 12 in BigTIFF.
    TField f{type, count, e + 4 + valueBytes};
    // Values that fit lie in the entry itself; larger ones are replaced by an offset. In a classic
    // file two 16-bit values (4 bytes) are inline, while three (6 bytes) are stored elsewhere.
    if (count * size > valueBytes) {
      f.at = bigTiff ? b.U64(e + 12, big) : b.U32(e + 8, big);
      if (!b.Has(f.at, count * size)) return Corrupt("TIFF", "tag " + std::to_string(tag) + " runs past the end of the file");
    }
    switch (tag) {
      case 256: width = f; break;
      case 257: length = f; break;
      case 258: bitsPerSample = f; break;
      case 259: compression = f; break;
      case 277: samples = f; break;
      case 273: stripOffsets = f; break;
      case 279: stripCounts = f; break;
      case 324: tileOffsets = f; break;
      case 325: tileCounts = f; break;
      default: break;
    }
  }
  // Reads one integer of a field whose bounds the directory walk has already checked. The fallback
  // covers an absent tag, an index past the count and types that are not integers, so callers need
  // no tests of their own.
  auto value = [&](const std::optional<TField>& f, std::uint64_t index, std::uint64_t fallback) -> std::uint64_t {
    if (!f || index >= f->count) return fallback;
    const std::size_t at = std::size_t(f->at + index * typeBytes(f->type));
    switch (f->type) {
      case 1: case 6: case 7: return b.p[at];
      case 3: case 8: return b.U16(at, big);
      case 4: case 9: case 13: return b.U32(at, big);
      case 16: case 17: case 18: return b.U64(at, big);
      default: return fallback;
    }
  };
  if (!width || !length) return Corrupt("TIFF", "no image size");
  const std::uint64_t w = value(width, 0, 0), h = value(length, 0, 0);
  // Each side is limited on its own first, so that the later casts to signed 64 bits keep their
  // value. Zero sides are left to CheckClaim.
  if (w > std::uint64_t(kMaxImagePixels) || h > std::uint64_t(kMaxImagePixels))
    return "The image is too large: " + std::to_string(w) + " x " + std::to_string(h) + " pixels";
  // Offsets and counts must come from the same pair, tiles or strips, since they are matched by
  // index. A file with tile offsets is judged by its tiles alone.
  const std::optional<TField>& offsets = tileOffsets ? tileOffsets : stripOffsets;
  const std::optional<TField>& counts = tileOffsets ? tileCounts : stripCounts;
  if (!offsets || !counts || offsets->count != counts->count) return Corrupt("TIFF", "no image data");
  double data = 0;
  for (std::uint64_t i = 0; i < counts->count; ++i) {
    const std::uint64_t at = value(offsets, i, 0), bytes = value(counts, i, 0);
    if (!b.Has(at, bytes)) return Corrupt("TIFF", "image data block " + std::to_string(i) + " lies outside the file");
    data += double(bytes);
  }
  // Absent tags default to 1, and a stored zero is raised to 1 so that the decoded size cannot
  // vanish. The limit of 64 each keeps spp * bits at 4096 or less.
  const std::uint64_t bits = std::max<std::uint64_t>(1, value(bitsPerSample, 0, 1));
  const std::uint64_t spp = std::max<std::uint64_t>(1, value(samples, 0, 1));
  if (bits > 64 || spp > 64) return Corrupt("TIFF", std::to_string(spp) + " samples of " + std::to_string(bits) + " bits");
  const double decoded = std::ceil(double(w) * double(spp * bits) / 8) * double(h);
  const std::uint64_t coding = value(compression, 0, 1);
  double producible = 0;
  switch (coding) {
    case 1: producible = data; break;
    case 32773: producible = data * kPackBitsRatio; break;
    case 5: producible = (data + 16) * kLzwRatio; break;
    case 8: case 32946: producible = (data + 64) * kDeflateRatio; break;
    case 6: case 7:
      // The JPEG ratio counts pixels while decoded counts bytes, so it is scaled by the pixel
      // size: 3 samples of 8 bits give 512 x 3 = 1536 bytes per byte.
      producible = (data + 64) * kJpegPixelsPerByte * std::ceil(double(spp * bits) / 8);
      break;
    default:  // fax, JBIG, LZMA, Zstandard, WebP and the rest: by pixels
      return CheckClaim(std::int64_t(w), std::int64_t(h), double(w) * double(h),
                        (data + 64) * kUnboundedPixelsPerByte);
  }
  return CheckClaim(std::int64_t(w), std::int64_t(h), decoded, producible);
}

// ---- OpenEXR: every header attribute walked, then the chunk offset table ----
struct TExrPart {
  // Each flag records that an attribute was found in a usable form. ReadExrHeader refuses the part
  // when one of the first eight is unset; tiles is required only for tiled parts.
  bool channels = false, compression = false, dataWindow = false, displayWindow = false,
       lineOrder = false, aspect = false, centre = false, screenWidth = false, tiles = false;
  bool deep = false;
  // -1 marks an absent attribute, which is why ReadExrHeader refuses negative values read from the
  // file.
  std::int64_t chunkCount = -1;
  int coding = 0;
  // The data window as left, top, right, bottom, with both ends inside the image. ReadExrHeader
  // ensures that neither side is inverted.
  std::int32_t box[4] = {0, 0, 0, 0};
  std::uint32_t tileX = 0, tileY = 0;
  int levelMode = 0, roundingMode = 0;
  double pixelBytes = 0;  // bytes of one pixel over every channel, sampling included
};

// What Debian's OpenEXR 3.1 reads of an attribute value is fixed by the type for these, not by the
// size the file gives, and under FreeImage's stream it reads on past the end of the file without
// noticing: an attribute whose size differs from what its type takes leaves the header reader
// out of step, and one it then misreads running past the end repeats for ever.
struct TExrFixedType {
  std::string_view type;
  std::int32_t size;
};
constexpr TExrFixedType kExrFixedTypes[] = {
    {"box2i", 16}, {"box2f", 16}, {"chromaticities", 32}, {"compression", 1}, {"deepImageState", 1},
    {"double", 8}, {"envmap", 1}, {"float", 4}, {"int", 4}, {"keycode", 28}, {"lineOrder", 1},
    {"m33f", 36}, {"m33d", 72}, {"m44f", 64}, {"m44d", 128}, {"rational", 8}, {"tiledesc", 9},
    {"timecode", 8}, {"v2i", 8}, {"v2f", 8}, {"v2d", 16}, {"v3i", 12}, {"v3f", 12}, {"v3d", 24},
};

// Empty when OpenEXR reads exactly the size bytes of this value. Its channel list reader stops
// at the list's terminator, its float vector reader at whole floats, and its ID manifest
// reader takes four bytes past the value (3.1.5 reads the 8-byte length, then size - 4 bytes).
std::string CheckExrValueLength(const std::string& name, const std::string& type, TBytes v, std::size_t maxName) {
  // A type in the table needs exactly its size and nothing more. Types that are neither in the
  // table nor handled below pass with whatever size the header gave.
  for (const TExrFixedType& t : kExrFixedTypes)
    if (type == t.type) {
      if (v.n == std::size_t(t.size)) return {};
      return Corrupt("EXR", "attribute '" + name + "' of type '" + type + "' has " + std::to_string(v.n) +
                                " bytes, not " + std::to_string(t.size));
    }
  if (type == "floatvector" && v.n % 4 != 0)
    return Corrupt("EXR", "attribute '" + name + "' of type 'floatvector' has " + std::to_string(v.n) +
                              " bytes, not a multiple of 4");
  if (type == "idmanifest") return "EXR ID manifests are not supported";
  if (type != "chlist") return {};
  // Entries: name, zero, pixel type (4), linear (1), reserved (3), x and y sampling (4 each).
  for (std::uint64_t c = 0;;) {
    std::uint64_t end = c;
    while (end < v.n && v.p[end] != 0) ++end;
    if (end >= v.n) return Corrupt("EXR", "unterminated channel list");
    if (end == c) {
      if (end + 1 == v.n) return {};
      return Corrupt("EXR", "the channel list ends after " + std::to_string(end + 1) + " of the " +
                                std::to_string(v.n) + " bytes of attribute '" + name + "'");
    }
    if (end - c > maxName || !v.Has(end + 1, 16)) return Corrupt("EXR", "channel list entry");
    c = end + 17;
  }
}

// Reads one header from at; at ends after its terminating zero. Empty on success.
std::string ReadExrHeader(TBytes b, std::uint64_t& at, bool longNames, bool multiPart, TExrPart& part) {
  const std::size_t maxName = longNames ? 255 : 31;
  // Advances at past the terminating zero only on success. The search covers maxName characters
  // plus that zero, so a name of exactly maxName still passes.
  auto readName = [&](std::string& out) {
    const std::uint64_t limit = std::min<std::uint64_t>(b.n, at + maxName + 1);
    for (std::uint64_t i = at; i < limit; ++i)
      if (b.p[i] == 0) {
        out.assign(reinterpret_cast<const char*>(b.p + at), std::size_t(i - at));
        at = i + 1;
        return true;
      }
    return false;
  };
  for (int attributes = 0;; ++attributes) {
    if (!b.Has(at, 1)) return Corrupt("EXR", "the header runs past the end of the file");
    if (b.p[at] == 0) {
      ++at;
      break;
    }
    if (attributes > 4096) return Corrupt("EXR", "too many header attributes");
    std::string name, type;
    if (!readName(name) || !readName(type) || type.empty())
      return Corrupt("EXR", "an attribute name is too long or unterminated");
    if (!b.Has(at, 4)) return Corrupt("EXR", "the header runs past the end of the file");
    const std::int32_t size = b.I32LE(std::size_t(at));
    at += 4;
    if (size < 0 || !b.Has(at, std::uint64_t(size)))
      return Corrupt("EXR", "attribute '" + name + "' of " + std::to_string(size) + " bytes runs past the end of the file");
    const TBytes v{b.p + at, std::size_t(size)};
    if (std::string why = CheckExrValueLength(name, type, v, maxName); !why.empty()) return why;
    // A negative wantSize accepts every length, as the channel list needs. The typed reads from v
    // below rely on this test or on the type's fixed size.
    auto expect = [&](const char* wantType, std::int32_t wantSize) {
      return type == wantType && (wantSize < 0 || size == wantSize);
    };
    if (name == "channels") {
      if (!expect("chlist", -1)) return Corrupt("EXR", "attribute 'channels'");
      std::uint64_t c = 0;
      int count = 0;
      while (true) {  // entries and their bounds checked above
        std::uint64_t end = c;
        while (v.p[end] != 0) ++end;
        if (end == c) break;
        const std::int32_t pixelType = v.I32LE(std::size_t(end + 1));
        const std::int32_t xs = v.I32LE(std::size_t(end + 9)), ys = v.I32LE(std::size_t(end + 13));
        if (pixelType < 0 || pixelType > 2 || xs < 1 || ys < 1) return Corrupt("EXR", "channel list entry");
        // Half samples (type 1) take 2 bytes and the other two types 4. A subsampled channel
        // counts only in part: half data sampled 2 x 2 adds 2 / 4 = 0.5 bytes per pixel, while
        // full RGB in half adds 6.
        part.pixelBytes += (pixelType == 1 ? 2.0 : 4.0) / (double(xs) * double(ys));
        c = end + 17;
        ++count;
      }
      if (count == 0) return Corrupt("EXR", "no channels");
      part.channels = true;
    } else if (name == "compression") {
      // The limit of 9 also protects kLinesPerChunk in CheckExr, which has ten entries and is
      // indexed by this value.
      if (!expect("compression", 1) || v.p[0] > 9) return Corrupt("EXR", "attribute 'compression'");
      part.coding = v.p[0];
      part.compression = true;
    } else if (name == "dataWindow" || name == "displayWindow") {
      if (!expect("box2i", 16)) return Corrupt("EXR", "attribute '" + name + "'");
      std::int32_t box[4];
      for (int i = 0; i < 4; ++i) box[i] = v.I32LE(std::size_t(4 * i));
      // Refusing inverted windows makes width and height at least 1, which CheckExr needs before
      // it divides by the height.
      if (box[0] > box[2] || box[1] > box[3]) return Corrupt("EXR", "empty " + name);
      if (name == "dataWindow") {
        std::copy(box, box + 4, part.box);
        part.dataWindow = true;
      } else {
        part.displayWindow = true;
      }
    } else if (name == "lineOrder") {
      if (!expect("lineOrder", 1) || v.p[0] > 2) return Corrupt("EXR", "attribute 'lineOrder'");
      part.lineOrder = true;
    } else if (name == "pixelAspectRatio") {
      // A value of the wrong type leaves the flag false, so it is reported at the end as a missing
      // attribute. The two attributes below work the same way.
      part.aspect = expect("float", 4);
    } else if (name == "screenWindowCenter") {
      part.centre = expect("v2f", 8);
    } else if (name == "screenWindowWidth") {
      part.screenWidth = expect("float", 4);
    } else if (name == "tiles") {
      if (!expect("tiledesc", 9)) return Corrupt("EXR", "attribute 'tiles'");
      part.tileX = v.U32(0, false);
      part.tileY = v.U32(4, false);
      // The last byte packs two settings: the level mode in its low four bits and the rounding of
      // level sizes in its high four.
      part.levelMode = v.p[8] & 0x0F;
      part.roundingMode = v.p[8] >> 4;
      // Tile sides of at least 1 are needed because ExrTileCount divides by them.
      if (part.tileX < 1 || part.tileY < 1 || part.tileX > (1u << 30) || part.tileY > (1u << 30) ||
          part.levelMode > 2 || part.roundingMode > 1)
        return Corrupt("EXR", "attribute 'tiles'");
      part.tiles = true;
    } else if (name == "chunkCount") {
      if (!expect("int", 4) || v.I32LE(0) < 0) return Corrupt("EXR", "attribute 'chunkCount'");
      part.chunkCount = v.I32LE(0);
    } else if (name == "type") {
      // The text is not zero-terminated, so the view takes its length from the attribute. The
      // search matches both deep scan lines and deep tiles.
      const std::string_view t(reinterpret_cast<const char*>(v.p), v.n);
      part.deep = t.find("deep") != std::string_view::npos;
    }
    // Moves by the stated size whatever was read above, so attributes unknown to this code are
    // passed over correctly.
    at += std::uint64_t(size);
  }
  const char* missing = !part.channels ? "channels" : !part.compression ? "compression"
                        : !part.dataWindow ? "dataWindow" : !part.displayWindow ? "displayWindow"
                        : !part.lineOrder ? "lineOrder" : !part.aspect ? "pixelAspectRatio"
                        : !part.centre ? "screenWindowCenter" : !part.screenWidth ? "screenWindowWidth"
                        : nullptr;
  if (missing) return Corrupt("EXR", std::string("no attribute '") + missing + "'");
  if (multiPart && part.chunkCount < 0) return Corrupt("EXR", "no attribute 'chunkCount'");
  return {};
}

// Number of tiles of a tiled part over all its levels.
std::uint64_t ExrTileCount(const TExrPart& part, std::uint64_t w, std::uint64_t h) {
  // Counts the halvings down to 1, plus the full-size level. A side of 5 gives 5, 2, 1 (three
  // levels) rounding down, but 5, 3, 2, 1 (four) rounding up.
  auto levels = [&](std::uint64_t side) {
    int n = 0;
    std::uint64_t s = side;
    while (s > 1) {
      s = part.roundingMode ? (s + 1) / 2 : s / 2;
      ++n;
    }
    return n + 1;
  };
  auto levelSize = [&](std::uint64_t side, int level) {
    std::uint64_t s = side;
    for (int i = 0; i < level; ++i) s = part.roundingMode ? (s + 1) / 2 : s / 2;
    return std::max<std::uint64_t>(1, s);
  };
  auto tilesAt = [&](int lx, int ly) {
    // Partly filled tiles at the right and bottom edges count as whole ones: a side of 100 with
    // tiles of 64 needs 2.
    return ((levelSize(w, lx) + part.tileX - 1) / part.tileX) * ((levelSize(h, ly) + part.tileY - 1) / part.tileY);
  };
  std::uint64_t total = 0;
  if (part.levelMode == 0) return tilesAt(0, 0);
  // Both sides shrink together here, and the longer one sets the number of levels. 100 x 100 with
  // 64 x 64 tiles, rounding down, has 7 levels: 2 x 2 tiles for the first and one for each of the
  // other six, 10 in all.
  if (part.levelMode == 1) {
    const int n = levels(std::max(w, h));
    for (int l = 0; l < n; ++l) total += tilesAt(l, l);
    return total;
  }
  // In this mode the sides shrink independently, so each pairing of a width level with a height
  // level has its own tiles.
  for (int lx = 0; lx < levels(w); ++lx)
    for (int ly = 0; ly < levels(h); ++ly) total += tilesAt(lx, ly);
  return total;
}

std::string CheckExr(TBytes b) {
  if (!b.Has(0, 8) || b.U32(0, false) != 20000630u) return Corrupt("EXR", "no header");
  const std::uint32_t version = b.U32(4, false);
  const bool tiledSingle = version & 0x200, longNames = version & 0x400;
  const bool deep = version & 0x800, multiPart = version & 0x1000;
  if ((version & 0xFF) != 2) return Corrupt("EXR", "version " + std::to_string(version & 0xFF));
  if (deep && !multiPart) return "Deep EXR data is not supported";
  std::uint64_t at = 8;
  std::vector<TExrPart> parts;
  // A single-part file has exactly one header. Multi-part files repeat until a zero byte stands
  // where the next header would begin; a header that fails ends the whole check.
  do {
    if (parts.size() >= 1024) return Corrupt("EXR", "too many parts");
    TExrPart part;
    if (std::string why = ReadExrHeader(b, at, longNames, multiPart, part); !why.empty()) return why;
    parts.push_back(part);
  } while (multiPart && b.Has(at, 1) && b.p[at] != 0);
  // If the file ended instead, at now lies past the end and the Has test for the offset table
  // refuses it.
  if (multiPart) ++at;  // the empty header that ends the list

  const TExrPart& first = parts.front();
  if (first.deep) return "Deep EXR data is not supported";
  // Widened before subtracting, because the difference of two 32-bit corners may not fit in 32
  // bits. Both ends are inside the window: -10 to 9 gives 20.
  const std::int64_t w = std::int64_t(first.box[2]) - first.box[0] + 1;
  const std::int64_t h = std::int64_t(first.box[3]) - first.box[1] + 1;
  if (w > kMaxImagePixels / h) return "The image is too large: " + SizeText(w, h) + " pixels";
  // A single-part file says it is tiled in the version flags, while in a multi-part file the tiles
  // attribute decides. The choice also sets the chunk head's size below.
  const bool tiled = multiPart ? first.tiles : tiledSingle;
  if (tiled && !first.tiles) return Corrupt("EXR", "no attribute 'tiles'");

  // Scan lines per chunk, indexed by the compression value. With value 3 a chunk holds 16 lines,
  // so 100 lines need (100 + 15) / 16 = 7 chunks.
  static constexpr int kLinesPerChunk[10] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
  std::uint64_t tableEntries = 0;
  std::uint64_t firstChunks = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const TExrPart& p = parts[i];
    std::uint64_t chunks = 0;
    if (multiPart) {
      chunks = std::uint64_t(p.chunkCount);
    } else if (tiled) {
      // Reached only for single-part files, so p is the first part and w and h are its own size.
      chunks = ExrTileCount(p, std::uint64_t(w), std::uint64_t(h));
    } else {
      const std::uint64_t lines = kLinesPerChunk[p.coding];
      chunks = (std::uint64_t(h) + lines - 1) / lines;
    }
    if (i == 0) firstChunks = chunks;
    tableEntries += chunks;
    // Tested inside the loop so that the sum stays small after each part and the multiplication by
    // 8 below cannot overflow.
    if (tableEntries > b.n / 8) return Corrupt("EXR", "the chunk offset table runs past the end of the file");
  }
  if (!b.Has(at, tableEntries * 8)) return Corrupt("EXR", "the chunk offset table runs past the end of the file");
  const std::uint64_t tableEnd = at + tableEntries * 8;
  // A chunk: part number (multi-part files), scan line or four tile numbers, size, data.
  const std::uint64_t chunkHead = (multiPart ? 4 : 0) + (tiled ? 16 : 4) + 4;
  double data = 0;
  // Only the first part's chunks are followed, because the size being judged is that part's. Its
  // offsets stand at the front of the table.
  for (std::uint64_t i = 0; i < firstChunks; ++i) {
    const std::uint64_t offset = b.U64(std::size_t(at + 8 * i), false);
    // A chunk may not start inside the headers or the table, so an entry left at zero is refused
    // as well.
    if (offset < tableEnd || !b.Has(offset, chunkHead))
      return Corrupt("EXR", "chunk " + std::to_string(i) + " lies outside the file");
    // The size is the last field of the chunk head in each layout, so it is found from the head's
    // end.
    const std::int32_t size = b.I32LE(std::size_t(offset + chunkHead - 4));
    if (size < 0 || !b.Has(offset + chunkHead, std::uint64_t(size)))
      return Corrupt("EXR", "chunk " + std::to_string(i) + " runs past the end of the file");
    data += double(size);
  }
  const double decoded = double(w) * double(h) * first.pixelBytes;
  switch (first.coding) {
    case 0: return CheckClaim(w, h, decoded, data);
    case 1: return CheckClaim(w, h, decoded, data * kPackBitsRatio);
    case 2: case 3: case 4: return CheckClaim(w, h, decoded, (data + 64) * kDeflateRatio);
    // This coding first drops each float from 32 to 24 bits and then deflates, so the deflate
    // bound grows by 4 / 3.
    case 5: return CheckClaim(w, h, decoded, (data + 64) * kDeflateRatio * 4 / 3);
    // A block of 4 x 4 half values (32 bytes) is packed into 14 bytes. The next coding can store a
    // flat block in 3, hence its larger ratio.
    case 6: return CheckClaim(w, h, decoded, data * 32 / 14);
    case 7: return CheckClaim(w, h, decoded, data * 32 / 3);
    default: return CheckClaim(w, h, double(w) * double(h), (data + 64) * kUnboundedPixelsPerByte);
  }
}

}  // namespace

// This list and the switch in CheckImageBytes must name the same formats. One added only here
// would be refused there as unsupported.
bool IsAcceptedFormat(int fif) {
  switch (fif) {
    case FIF_JPEG: case FIF_PNG: case FIF_PSD: case FIF_TIFF: case FIF_EXR: case FIF_GIF:
    case FIF_TARGA: case FIF_ICO:
      return true;
    default:
      return false;
  }
}

// Sends the bytes to the check for the format the caller names; the format is not guessed from the
// contents. An empty result means the header passed, which does not promise that the pixels
// decode.
std::string CheckImageBytes(int fif, const std::uint8_t* data, std::size_t size) {
  // Null data becomes an empty range, so the first Has in each check fails before the pointer is
  // read.
  const TBytes bytes{data, data ? size : 0};
  switch (fif) {
    case FIF_JPEG: return CheckJpeg(bytes);
    case FIF_PNG: return CheckPng(bytes);
    case FIF_PSD: return CheckPsd(bytes);
    case FIF_TIFF: return CheckTiff(bytes);
    case FIF_EXR: return CheckExr(bytes);
    case FIF_GIF: return CheckGif(bytes);
    case FIF_TARGA: return CheckTga(bytes);
    case FIF_ICO: return CheckIco(bytes);
    default: return "Unsupported image file type";
  }
}

}  // namespace chromlet::freeimage_internal
