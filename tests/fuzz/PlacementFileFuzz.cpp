// The placement file: any bytes as the ".dat" file give exactly the bounds
// that the model reads from them (defaults, then one value per line through
// the integer syntax), the close writes exactly the four lines of the bounds
// in UTF-8 with its mark, and the next start reads back the same bounds.
// Whatever those bounds are, the window opens where it can be reached on
// each monitor layout below, and bounds already reachable are kept.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/Unit1.h"
#include "tests/fuzz/Check.h"
#include "tests/fuzz/Reference.h"
#include "tests/fuzz/Scratch.h"
#include "tests/support/PlainForm.h"
#include "ui/Placement.h"

namespace {

namespace ref = dide::reference;
using dide::test::PlainForm;
using dide::test::Scratch;

ref::Bounds BoundsOf(const PlainForm& form) {
  return {form.Left(), form.Top(), form.Width(), form.Height()};
}

// One monitor; two of unequal height side by side with a panel on the
// first; one to the left of and above the primary.
const std::vector<std::vector<dide::ui::Bounds>> kLayouts = {
    {{0, 0, 1280, 800}},
    {{0, 0, 1280, 770}, {1280, 0, 1920, 1080}},
    {{0, 0, 1920, 1080}, {-1280, -300, 1280, 1024}},
};

void CheckReachablePlacement(const ref::Bounds& shown) {
  const dide::ui::Bounds wanted{shown.left, shown.top, shown.width, shown.height};
  for (const auto& areas : kLayouts) {
    const dide::ui::Bounds placed = dide::ui::ReachableBounds(wanted, areas);
    FUZZ_CHECK(dide::ui::IsReachable(placed, areas));
    FUZZ_CHECK(!dide::ui::IsReachable(wanted, areas) || placed == wanted);
    FUZZ_CHECK(dide::ui::ReachableBounds(placed, areas) == placed);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  (void)dide::TextEncoding::ANSI();
  (void)Scratch::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Scratch& scratch = Scratch::Get();
  scratch.Empty();
  const ref::Bytes file(data, data + size);
  scratch.Write("dide.dat", file);
  const dide::sys::Path executable = scratch.PathOf("dide");

  ref::Bounds shown;
  {
    PlainForm form;
    dide::TForm1 form1(form, executable);
    form1.FormShow();
    shown = BoundsOf(form);
    FUZZ_CHECK(shown == ref::PlacementFromFile(file));
    CheckReachablePlacement(shown);
    FUZZ_CHECK(form.Memo1().Text().empty());
    FUZZ_CHECK(form.StatusBar1().SimpleText().empty());  // no working file
    form1.FormClose();
  }
  FUZZ_CHECK(scratch.Read("dide.dat") == ref::PlacementFileFor(shown));
  // No working file: the close makes one, an empty text in ANSI.
  FUZZ_CHECK(scratch.Read("VUV_TEMP.TXT") == ref::FileBytes(dide::TextEncoding::ANSI(), u""));
  FUZZ_CHECK(scratch.Names() == (std::vector<std::string>{"VUV_TEMP.TXT", "dide.dat"}));

  PlainForm again;
  dide::TForm1 next_start(again, executable);
  next_start.FormShow();
  FUZZ_CHECK(BoundsOf(again) == shown);
  return 0;
}
