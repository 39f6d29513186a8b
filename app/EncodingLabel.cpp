/*
 * Compares the encoding with known ones in turn and returns a string literal, so the view stays
 * valid for the whole run.
 */
#include "app/EncodingLabel.h"

namespace dide {

std::u16string_view EncodingLabel(const TextEncoding& encoding) {
  if (encoding == TextEncoding::UTF8())
    return u"[UTF-8]";
  if (encoding == TextEncoding::UTF7())
    return u"[UTF-7]";
  if (encoding == TextEncoding::Unicode())
    return u"[Unicode]";
  if (encoding == TextEncoding::BigEndianUnicode())
    return u"[BigEndianUnicode]";
  if (encoding == TextEncoding::ASCII())
    return u"[ASCII]";
  // Whatever matched nothing above gets this label.
  return u"[ANSI]";
}

}  // namespace dide
