#include "tests/fuzz/PlainForm.h"

#include <cstdio>
#include <cstdlib>

namespace dide::test {

bool PlainControl::ReplaceText(std::u16string text) {
  if (text.find(u'\0') != std::u16string::npos) {
    std::fprintf(stderr, "a control was handed a text holding U+0000\n");
    std::abort();
  }
  if (text.size() > capacity_)
    return false;
  text_ = std::move(text);
  ++replacements_;
  return true;
}

PlainForm::PlainForm() {
  memo1_.Type(u"Memo1");
}

}  // namespace dide::test
