/*
 * Reads one division count from an item: word 2 of "36H 16S 32V" gives 16.
 */
#include "windows/ChromletDCPSaveDialog.h"

#include "core/MiscPortable.h"
#include "core/TextParsing.h"

namespace chromlet {

int32_t DCPDivisionOf(std::string_view itemText, int32_t word) {
  return StrToIntLenient(GetNthWord(itemText, word));
}

}  // namespace chromlet
