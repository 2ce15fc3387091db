#include <gtest/gtest.h>
#include "texts/Localisation.h"
TEST(Localisation, Builds) { EXPECT_EQ(Localisation::AllTexts().size(), 181u); }
