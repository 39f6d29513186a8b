/*
 * Counts accepted replacements, and one repaint each time nested suspensions have all been undone.
 */
#include "tests/unit/TestControl.h"

namespace dide::test {

bool TestControl::ReplaceText(std::u16string text) {
  if (refuse_)
    return false;
  text_ = std::move(text);
  ++replacements_;
  return true;
}

void TestControl::ResumeRepaint() {
  if (--suspended_ == 0)
    ++repaints_;
}

}  // namespace dide::test
