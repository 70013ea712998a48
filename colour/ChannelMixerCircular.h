// The algebra of the 3x3 colour matrix record (TColorMatrix, core/ColorMatrix.h): identity,
// products, inverses, hue rotation, saturation, row and column normalisation, white-balance
// extraction, the channel mixer's colour-driven edits and the fits from two or three colour pairs.
// Row r of M gives output channel r, column c the weight of input channel c (order R, G, B).
// The mapping between a matrix and the three dots of the channel-mixer wheel grid, the wheel's
// background and pasted colour values are in ChannelMixerCircular_Wheel.cpp and _Text.cpp.
// Depends on the float pixel of core/Images128.h, the message channels and the grid model.
#pragma once

#include <string>

#include "core/ColorMatrix.h"
#include "core/Images128.h"

namespace chromlet {

class T2DEnvelopeDots;
struct TImage32;

void MatrixIdentity(TColorMatrix& m);
void MatrixZero(TColorMatrix& m);
void MatrixScale(TColorMatrix& m, float s);
void MatrixScaleDouble(TColorMatrix& m, double s);
void MatrixAdd(TColorMatrix& m, const TColorMatrix& n);
// M := N x M: N applies after M.
void MatrixMultiply(TColorMatrix& m, const TColorMatrix& n);
float MatrixMeanRowSum(const TColorMatrix& m);
bool MatrixIsIdentity(const TColorMatrix& m);
// A determinant (as single) below 1e-6 in magnitude copies Src whole, offsets included.
void MatrixInverse(const TColorMatrix& src, TColorMatrix& dst);
void MatrixInverseInPlace(TColorMatrix& m);
void MatrixApplyRGB(const TColorMatrix& m, float& r, float& g, float& b);
void MatrixApplyPixel128(const TColorMatrix& m, const TBGRAPixel128& src, TBGRAPixel128& dst);
void MatrixApplyImage128(const TColorMatrix& m, TImage128& image);
void SetEqualWeights(float w[4]);

// XYZ from RGB by the primaries' xy chromaticities and the XYZ of the white.
void CreateRGBtoXYZ(TColorMatrix& m, float xR, float yR, float xG, float yG, float xB, float yB,
                    float Xw, float Yw, float Zw);
void MatrixRotateHue(TColorMatrix& m, double angle);       // M := H(angle) x M
void MatrixRotateHueInput(TColorMatrix& m, double angle);  // M := M x H(angle)
void MatrixSaturationRec709(TColorMatrix& m, float s);
void MatrixSaturationMean(TColorMatrix& m, float s);
void MatrixLimitColumnSums(TColorMatrix& m);
// Splits M into unit row sums and input gains (old M = new M after gains G0, G1, G2). A matrix
// with a mean row sum below 0.01, a singular one, or one that maps no finite non-zero input to
// white is left alone and the gains are not written; the result says whether M was split.
bool MatrixExtractWhiteBalance(TColorMatrix& m, float& g0, float& g1, float& g2);
void MatrixNormalizeRows(TColorMatrix& m);
void MatrixRowsToUnitColumns(TColorMatrix& m);
// Rules 0..6 per row ("Off", "R^", "Rv", "G^", "Gv", "B^", "Bv"); all three 0 is the hue mode.
void ChannelMixerApplyRules(TColorMatrix& m, int ruleR, int ruleG, int ruleB, float c0, float c1,
                            float c2, float step);
void MatrixRandomizeKeepingColor(TColorMatrix& m, float c0, float c1, float c2);
// Unit-row-sum matrix mapping A to TA and B to TB (colours in R, G, B); 0 leaves Result alone.
float MatrixFitTwoColors(TColorMatrix& result, const TBGRAPixel128& a, const TBGRAPixel128& b,
                         const TBGRAPixel128& ta, const TBGRAPixel128& tb, double tolerance);
float MatrixSolveThreeColors(TColorMatrix& m, const TBGRAPixel128& s1, const TBGRAPixel128& s2,
                             const TBGRAPixel128& s3, const TBGRAPixel128& t1,
                             const TBGRAPixel128& t2, const TBGRAPixel128& t3, double tolerance);

// --- The channel-mixer wheel ---
// The unit disk with red at (0, 1), green at (-0.8660254, -0.5), blue at (0.8660254, -0.5); the
// centre is equal weights. Brightness b scales the weights by 1.1^b. Unless noWarp, the disk is
// warped onto the triangle of the primaries. Grid dots hold x, y in thousandths and the
// brightness in 25ths.
void CircularDotToMixerRow(double& w0, double& w1, double& w2, float x, float y, float brightness, bool noWarp,
                           bool normalize, bool softNormalize);
void CircularDotToRGB(float& w0, float& w1, float& w2, float x, float y, float brightness, bool noWarp,
                      bool normalize, bool softNormalize);
// The inverse of CircularDotToMixerRow with normalize on and softNormalize off.
void RGBToCircularDot(float& x, float& y, float& brightness, float c0, float c1, float c2, bool noWarp);
// Rows of M (columns in the camera-calibration layout) to dots 0, 1, 2 of the grid, then the
// grid's change notification. A grid of fewer than three dots is left alone.
void ChannelMixerToGridBox(TColorMatrix m, T2DEnvelopeDots* grid, bool noWarp, bool columnMode);
// The matrix of the grid's first three dots; the offsets of M are never touched.
void GridBoxToChannelMixer(T2DEnvelopeDots* grid, TColorMatrix& m, bool useBrightness, bool noWarp,
                           bool columnMode);
// The wheel's background: x from -2 to 2 across, y from 2 down to -2 (-1.732 when noWarp).
// The gui part copies it into a bitmap (colour/gui/ChannelMixerCircular_Qt.h).
void DrawChannelMixerWheelImage(TImage32& image, int32_t width, int32_t height, bool noWarp);

// Three values from pasted text: the numbers after "R:", "G:" and "B:" (the translated "Red:",
// "Green:", "Blue:" count as these, in any case); without a "B:", the first three fields split
// at ";", else ",", else blanks. False when none of these gives three; r, g and b are written in
// every case.
bool ParseRGBValuesText(const std::string& text, float& r, float& g, float& b);

}  // namespace chromlet
