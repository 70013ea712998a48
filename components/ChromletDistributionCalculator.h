// The main window's seven dirty flags of its distribution pictures (which picture each names
// is the main window's business). Once a thread that never ran; here a plain holder.
#pragma once

namespace chromlet {

class TChromletDistributionCalculator {
 public:
  bool ABDirty = false;
  bool CLDirty = false;
  bool SatLumDirty = false;
  bool RGBDirty = false;
  bool Curves2DDirty = false;
  bool MaskDirty = false;
  bool ExtLutDirty = false;

  // All seven set.
  void InvalidateDistributions();
  bool operator==(const TChromletDistributionCalculator&) const = default;
};

}  // namespace chromlet
