#include <gtest/gtest.h>

#include "tests/fault/Reliability.h"
#include "text/TextEncoding.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The ANSI code page is fixed at start-up, as the program does.
  (void)dide::TextEncoding::ANSI();
  dide::fault::RecordFiguresOfEachTest();
  return RUN_ALL_TESTS();
}
