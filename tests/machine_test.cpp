/*
 * A fresh machine with no image loaded reads 0xFF from an unmapped port.
 */
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/pic.h"
#include "pc/pit.h"

TEST(Machine, UnmappedPortReadsFF) {
  pc::Machine m;
  EXPECT_EQ(m.In(0x300), 0xFF);
}
