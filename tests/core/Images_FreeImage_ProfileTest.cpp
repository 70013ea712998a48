/*
 * Pins down who owns the bytes of an ICC profile blob when it is copied, moved, freed or filled
 * from a Little CMS profile. The tests compare data pointers as well as contents: different
 * pointers prove a deep copy, equal ones prove that a move or a self-assignment kept the block.
 * Flags and Size are followed separately, since freeing resets Size but leaves Flags alone.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "core/Images_FreeImage.h"

namespace chromlet {
namespace {

// Copies the bytes into a new block that the blob owns, so the vector may be a temporary.
TICCProfileBlob BlobOf(std::vector<std::uint8_t> bytes, std::uint16_t flags = 0) {
  TICCProfileBlob blob;
  blob.Flags = flags;
  blob.Size = static_cast<std::uint32_t>(bytes.size());
  blob.Data.reset(new std::uint8_t[bytes.size()]);
  std::memcpy(blob.Data.get(), bytes.data(), bytes.size());
  return blob;
}

TEST(ICCProfileBlob, CopyAndFreeOfEmptyBlobs) {
  TICCProfileBlob source;
  source.Flags = 3;
  source.Size = 17;  // a size without data: copied as it is, nothing to copy from
  // The target starts with data so that the copy has to drop it.
  TICCProfileBlob target = BlobOf({1, 2, 3});
  CopyProfileBlob(source, target);
  EXPECT_FALSE(target.Data);
  EXPECT_EQ(target.Flags, 3);
  EXPECT_EQ(target.Size, 17u);

  TICCProfileBlob empty;
  empty.Flags = 5;
  empty.Size = 9;
  FreeProfileBlob(empty);
  EXPECT_FALSE(empty.Data);
  EXPECT_EQ(empty.Size, 0u);
  EXPECT_EQ(empty.Flags, 5);
}

TEST(ICCProfileBlob, CopiesOwnTheirBytesAndMovesHandThemOver) {
  TICCProfileBlob a = BlobOf({10, 20, 30, 40}, 1);
  TICCProfileBlob b = a;
  ASSERT_TRUE(b.Data);
  EXPECT_NE(b.Data.get(), a.Data.get());
  EXPECT_EQ(std::memcmp(b.Data.get(), a.Data.get(), 4), 0);
  EXPECT_EQ(b.Flags, 1);

  TICCProfileBlob c;
  c = a;
  a.Data[0] = 99;  // the copies are unaffected
  EXPECT_EQ(b.Data[0], 10);
  EXPECT_EQ(c.Data[0], 10);

  const std::uint8_t* bytes = c.Data.get();
  // A move hands over the same block and leaves the source without data and with size 0.
  TICCProfileBlob d = std::move(c);
  EXPECT_EQ(d.Data.get(), bytes);
  EXPECT_FALSE(c.Data);
  EXPECT_EQ(c.Size, 0u);

  TICCProfileBlob& alias = d;
  d = alias;  // self-assignment keeps the bytes
  EXPECT_EQ(d.Data.get(), bytes);
  // Source and target are one object here; releasing the target first would lose the bytes before
  // they are copied.
  CopyProfileBlob(d, d);
  EXPECT_EQ(d.Data.get(), bytes);
  EXPECT_EQ(d.Size, 4u);
}

TEST(ICCProfileBlob, CopyOntoHolderOfTheSameSharedBytes) {
  TICCProfileBlob a = BlobOf({7, 8, 9});
  TICCProfileBlob shared;
  shared.Size = a.Size;
  // Assigning only Data shares the block, whereas assigning a whole blob copies it.
  shared.Data = a.Data;  // shared, as the colour management does
  // Equal data pointers do not make this a self-copy: the target must still end up with a block of
  // its own.
  CopyProfileBlob(a, shared);
  ASSERT_TRUE(shared.Data);
  EXPECT_NE(shared.Data.get(), a.Data.get());
  EXPECT_EQ(shared.Data[2], 9);
  FreeProfileBlob(a);
  EXPECT_EQ(shared.Data[0], 7);
}

TEST(ICCProfileBlob, SaveProfileToBlobSerialisesTheWholeProfile) {
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  ASSERT_NE(srgb, nullptr);
  // The call with a null buffer only asks for the size; the second call fills the buffer.
  cmsUInt32Number length = 0;
  ASSERT_TRUE(cmsSaveProfileToMem(srgb, nullptr, &length));
  std::vector<std::uint8_t> expected(length);
  ASSERT_TRUE(cmsSaveProfileToMem(srgb, expected.data(), &length));

  TICCProfileBlob blob;
  blob.Flags = 2;
  SaveProfileToBlob(srgb, blob);
  // Closed before the comparisons, so the blob has to stand on its own bytes.
  cmsCloseProfile(srgb);
  ASSERT_TRUE(blob.Data);
  EXPECT_EQ(blob.Size, length);
  EXPECT_EQ(blob.Flags, 2);
  EXPECT_EQ(std::memcmp(blob.Data.get(), expected.data(), length), 0);

  cmsHPROFILE back = cmsOpenProfileFromMem(blob.Data.get(), blob.Size);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(cmsGetColorSpace(back), cmsSigRgbData);
  cmsCloseProfile(back);

  TICCProfileBlob none;
  SaveProfileToBlob(nullptr, none);
  EXPECT_TRUE(none.IsEmpty());
}

}  // namespace
}  // namespace chromlet
