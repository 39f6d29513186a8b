#include "text/LineBreaks.h"

#include "text/Pieces.h"

namespace dide {

std::u16string NormaliseLineBreaks(std::u16string text) {
  // First how many units the breaks need added, then one copy at that size.
  const UnitPieces pieces(reinterpret_cast<const unsigned char*>(text.data()), text.size(), false,
                          false);
  if (pieces.MissingHalves() == 0)
    return text;
  return pieces.Copy(true);
}

}  // namespace dide
