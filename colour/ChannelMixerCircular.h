// The 3x3 colour matrix record and its algebra: identity, products, inverses, hue rotation,
// saturation, row and column normalisation, white-balance extraction, the channel mixer's
// colour-driven edits and the fits from two or three colour pairs.
// Row r of M gives output channel r, column c the weight of input channel c (order R, G, B).
// Depends on the float pixel of core/Images128.h and the message channels.
#pragma once

#include "core/Images128.h"

namespace chromlet {

struct TColorMatrix {
  double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major
  float Offsets[3] = {0, 0, 0};  // added to R, G, B before the product, by MatrixApplyImage128 only
};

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

}  // namespace chromlet
