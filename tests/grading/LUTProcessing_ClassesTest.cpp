// The step base and the factory: the base's reports, the type table and refused types.
#include "grading/LUTProcessing_Classes.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/grading/StepTestSupport.h"
#include "tests/support/MessageCapture.h"

namespace chromlet {
namespace {

using testing::MessageCapture;

// The message list is compared as a whole, so it fixes one report for each call, in call order,
// and none from creating the step. The input step cannot be switched off: IsActive stays true
// after SetEnabled(false).
TEST(LUTProcessingClasses, InputStepIsActiveWithOneInputAndOnlyReportsWhenProcessed) {
  MessageCapture capture;
  TSectionPreset chain(nullptr, nullptr, "LUTEffectChain", "");
  std::unique_ptr<TLUTProcessingUnit> step = CreateLUTEffect(0, &chain);
  ASSERT_TRUE(step);
  EXPECT_EQ(step->EffectType, 0);
  EXPECT_EQ(step->SectionName, "Input");
  EXPECT_EQ(step->ShortName, "Input");
  EXPECT_EQ(step->Owner, &chain);
  EXPECT_EQ(step->List, nullptr);
  EXPECT_TRUE(step->IsActive());
  EXPECT_EQ(step->GetInputCount(), 1);
  step->SetEnabled(false);
  EXPECT_TRUE(step->IsActive());

  T3DLut a, b, c, d, e;
  testing::MakeIdentityLut(a, 3);
  testing::MakeIdentityLut(b, 3);
  // The red plane of a 3-node identity holds only 0, 0.5 and 1, so 0.25 everywhere would show any
  // copy of the source into the destination.
  for (int i = 0; i < b.NumPoints; ++i) b.PlaneR[i] = 0.25f;
  TColorModelPreferences prefs{};
  step->Process(&a, &b, prefs);
  step->Process1i(&a, nullptr, &b, prefs);
  step->Process2i(&a, nullptr, nullptr, &b, prefs);
  step->ProcessCombine(&a, &c, &b, prefs);
  // The LUTs c, d and e are never filled, and the next call even passes null pointers: these
  // methods only report and do not need usable arguments.
  step->ProcessMask(&a, &c, &d, &e, &b, prefs);
  step->ProcessMask1(&a, &c, &d, nullptr, nullptr, prefs);
  EXPECT_EQ(MessageCapture::Texts(),
            (std::vector<std::string>{"Virtual ProcessingUnit.Process call", "Virtual ProcessingUnit.Process1i call",
                                      "Virtual ProcessingUnit.Process2i call",
                                      "Virtual ProcessingUnit.ProcessCombine call",
                                      "Virtual ProcessingUnit.ProcessMask call",
                                      "Virtual ProcessingUnit.ProcessMask1 call"}));
  for (int i = 0; i < b.NumPoints; ++i) ASSERT_EQ(b.PlaneR[i], 0.25f);
}

TEST(LUTProcessingClasses, UnknownTypesAreReportedAndGiveNoStep) {
  MessageCapture capture;
  // The highest known type is 17, so 18 is the first one past the table; -1 lies below it and 1000
  // far beyond.
  for (int type : {18, -1, 1000}) {
    // Captured texts pile up from round to round, while the comparison below expects exactly one,
    // such as "et=18" for the first type.
    MessageCapture::Clear();
    EXPECT_EQ(CreateLUTEffect(type, nullptr), nullptr);
    EXPECT_EQ(MessageCapture::Texts(), std::vector<std::string>{"Error in CreateLUTEffect, et=" + std::to_string(type)});
  }
}

// Each row is built through the factory and compared with the names and numbers the step's
// constructor has to leave behind. Kind is 0 except for types 14, 15 and 17; colorModel is 4 for
// types 7 to 10, 1 for 14, 15 and 17, and 0 otherwise. Type 0 has its own test above. A new step
// type needs a row here, and the first refused number in the test before this one then moves up.
TEST(LUTProcessingClasses, FactoryMakesEveryStep) {
  struct Case {
    int type;
    const char* className;
    const char* section;
    const char* caption;
    uint8_t kind, colorModel;
  };
  const Case cases[] = {
      {1, "TBasicAdjustments", "Basic", "WB", 0, 0},
      {2, "TLogDecoderAdjustments", "LogDecoder", "LogDe", 0, 0},
      {3, "TLogEncoderAdjustments", "LogEncoder", "LogEn", 0, 0},
      {4, "TClippingAdjustments", "Clipping", "Clip", 0, 0},
      {5, "TChannelMixerAdjustments", "ChannelMixer", "CM", 0, 0},
      {6, "TVolumeAdjustments", "Volume", "Volume", 0, 0},
      {7, "TABGridAdjustments", "ABGrid", "A/B", 0, 4},
      {8, "TCLGridAdjustments", "CLGrid", "C/L", 0, 4},
      {9, "TModelCurvesAdjustments", "ModelCurves", "MCurv", 0, 4},
      {13, "TRGBCurvesAdjustments", "Curves", "Curves", 0, 0},
      {10, "TModelSaturationAdjustments", "ModelSaturation", "Sat", 0, 4},
      {11, "TRGBContrastAdjustments", "RGBContrast", "Contr", 0, 0},
      {12, "TFilmCurveAdjustments", "FilmCurve", "Film", 0, 0},
      {14, "T2DCurvesAdjustments", "2DCurves", "2D", 2, 1},
      {15, "TMasterAdjustments", "Master", "Master", 3, 1},
      {16, "TExternalLUT", "ExternalLUT", "ExtLUT", 0, 0},
      {17, "TMaskAdjustments", "Mask", "Mask", 4, 1},
  };
  MessageCapture capture;
  // Declared before the loop so that the owner outlives every step; each step is destroyed at the
  // end of its round.
  TSectionPreset chain(nullptr, nullptr, "LUTEffectChain", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::unique_ptr<TLUTProcessingUnit> step = CreateLUTEffect(c.type, &chain);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->ClassName(), c.className);
    EXPECT_EQ(step->SectionName, c.section);
    EXPECT_EQ(step->ShortName, c.caption);
    EXPECT_EQ(step->EffectType, c.type);
    EXPECT_EQ(step->Kind, c.kind);
    EXPECT_EQ(step->ColorModel, c.colorModel);
    EXPECT_EQ(step->Owner, &chain);
  }
  // Checked once for all the rows, so a failure here does not tell which type caused the message.
  EXPECT_TRUE(MessageCapture::Texts().empty());
}

// These display names are separate from the section names and captions of the steps: type 14 is
// "Curves 2D" here but has the section "2DCurves" and the caption "2D".
TEST(LUTProcessingClasses, TypeTable) {
  EXPECT_EQ(EffectNames[0], "Input");
  EXPECT_EQ(EffectNames[14], "Curves 2D");
  EXPECT_EQ(EffectNames[16], "Ext. LUT");
  EXPECT_EQ(EffectNames[17], "Mask");
  int pages = 0;
  // Each true adds 1. The total catches a single flag flipped at a type not checked below, but not
  // two flags that trade places.
  for (bool b : EffectHasPage) pages += b;
  EXPECT_EQ(pages, 10);
  EXPECT_FALSE(EffectHasPage[4]);
  EXPECT_TRUE(EffectHasPage[5]);
  EXPECT_FALSE(EffectHasPage[12]);
  EXPECT_TRUE(EffectHasPage[13]);
}

}  // namespace
}  // namespace chromlet
