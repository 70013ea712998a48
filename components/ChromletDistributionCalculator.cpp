/*
 * Raises all the dirty flags together; nothing in this class clears them again.
 */
#include "components/ChromletDistributionCalculator.h"

namespace chromlet {

void TChromletDistributionCalculator::InvalidateDistributions() {
  ABDirty = CLDirty = SatLumDirty = RGBDirty = Curves2DDirty = MaskDirty = ExtLutDirty = true;
}

}  // namespace chromlet
