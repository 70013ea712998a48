// The built-in chart reference tables, chosen by their place in the chart tool's type list.
// Only the two ColorChecker 24 tables (types 0 and 1) carry published values here; the other
// chart types are known by size only and load nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "matching/ColorChecker.h"

namespace chromlet {

inline constexpr int32_t kChartTypeCount = 15;

// Records, columns and rows of a built-in table; false for a type without data here.
bool GetChartReferenceData(int32_t chartType, std::vector<TPatchgridPatch>& data, int32_t& columns,
                           int32_t& rows);
// AssignReferenceData and the type's steps after loading. A type without data reports
// "Reference data for this chart type is not available" and leaves the table empty.
bool LoadChartReferenceTable(TPatchgridTable& table, int32_t chartType);

}  // namespace chromlet
