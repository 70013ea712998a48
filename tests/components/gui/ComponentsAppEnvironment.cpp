// Frees the tests' application before main returns.
#include "tests/components/gui/ComponentsApp.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new chromlet::testing::TComponentsAppEnvironment);

}  // namespace
