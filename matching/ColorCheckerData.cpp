/*
 * Holds the reference Lab values of two 24-patch colour charts and turns one of them into patch
 * records for a chart table. The chart type number picks a constant array, which is expanded into
 * records with neutral flags and a weight on the black patch; AssignReferenceData then puts them
 * into the table. The grid size travels with the records, since an index gives a place only
 * together with the column count. Other type numbers end in a cleared table and a message.
 */
#include "matching/ColorCheckerData.h"

#include "core/ShowMessageUniversal.h"
#include "platform/Translation.h"

namespace chromlet {

namespace {

struct TLab {
  float L, A, B;
};

// Index order: row 0 first, columns left to right; 18..23 the neutral row, white to black.
constexpr TLab kColorChecker[24] = {
    {37.99f, 13.56f, 14.06f},  {65.71f, 18.13f, 17.81f}, {49.93f, -4.88f, -21.92f}, {43.14f, -13.10f, 21.91f},
    {55.11f, 8.84f, -25.34f},  {70.72f, -33.40f, -0.11f}, {62.66f, 36.07f, 57.10f},  {40.02f, 10.41f, -45.96f},
    {51.12f, 48.24f, 16.25f},  {30.33f, 22.98f, -21.59f}, {72.53f, -23.71f, 57.26f}, {71.94f, 19.36f, 67.86f},
    {28.78f, 14.18f, -50.30f}, {55.26f, -38.34f, 31.37f}, {42.10f, 53.38f, 28.19f},  {81.77f, 4.04f, 79.82f},
    {51.94f, 49.99f, -14.57f}, {51.04f, -28.63f, -28.64f}, {96.54f, -0.43f, 1.19f},  {81.26f, -0.64f, -0.34f},
    {66.77f, -0.73f, -0.50f},  {50.87f, -0.15f, -0.27f},  {35.66f, -0.42f, -1.23f},  {20.46f, -0.08f, -0.97f}};

constexpr TLab kColorChecker2014[24] = {
    {37.54f, 14.37f, 14.92f},  {64.66f, 19.27f, 17.50f},  {49.32f, -3.82f, -22.54f}, {43.46f, -12.74f, 22.72f},
    {54.94f, 9.61f, -24.79f},  {70.48f, -32.26f, -0.37f}, {62.73f, 35.83f, 56.50f},  {39.43f, 10.75f, -45.17f},
    {50.57f, 48.64f, 16.67f},  {30.10f, 22.54f, -20.87f}, {71.77f, -24.13f, 58.19f}, {71.51f, 18.24f, 67.37f},
    {28.37f, 15.42f, -49.80f}, {54.38f, -39.72f, 32.27f}, {42.43f, 51.05f, 28.62f},  {81.80f, 2.67f, 80.41f},
    {50.63f, 51.28f, -14.12f}, {49.57f, -29.71f, -28.32f}, {95.19f, -1.03f, 2.93f},  {81.29f, -0.57f, -0.44f},
    {66.89f, -0.75f, -0.06f},  {50.76f, -0.13f, 0.14f},   {35.63f, -0.46f, -0.48f},  {20.64f, 0.07f, -0.46f}};

constexpr int32_t kBlackPatch = 23;
constexpr float kBlackWeight = 5;

// The array reference fixes the length at 24, so a table of another length does not compile.
// Fields not set here keep their defaults, such as the position 0, 0.
std::vector<TPatchgridPatch> ColorCheckerRecords(const TLab (&lab)[24]) {
  std::vector<TPatchgridPatch> data(24);
  for (int32_t i = 0; i < 24; ++i) {
    data[size_t(i)].L = lab[i].L;
    data[size_t(i)].A = lab[i].A;
    data[size_t(i)].B = lab[i].B;
    // With 6 columns, index 18 is column 0 of row 3 (0 + 6 × 3), so the flag covers exactly the
    // last row.
    data[size_t(i)].Neutral = i >= 18;
  }
  data[kBlackPatch].Weight = kBlackWeight;
  return data;
}

}  // namespace

bool GetChartReferenceData(int32_t chartType, std::vector<TPatchgridPatch>& data, int32_t& columns,
                           int32_t& rows) {
  // Refused before any output is written, so the caller's variables keep their values.
  if (chartType != 0 && chartType != 1) return false;
  data = ColorCheckerRecords(chartType == 0 ? kColorChecker : kColorChecker2014);
  columns = 6;
  rows = 4;
  return true;
}

bool LoadChartReferenceTable(TPatchgridTable& table, int32_t chartType) {
  std::vector<TPatchgridPatch> data;
  int32_t columns = 0, rows = 0;
  if (!GetChartReferenceData(chartType, data, columns, rows)) {
    // Patches of the previous chart must not stay behind, or they would pass for the type just
    // chosen.
    table.Clear();
    table.Columns = 0;
    table.Rows = 0;
    ShowMessageProc(_("Reference data for this chart type is not available"));
    return false;
  }
  table.AssignReferenceData(data, columns, rows);
  return true;
}

}  // namespace chromlet
