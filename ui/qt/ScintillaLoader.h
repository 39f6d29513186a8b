#pragma once
// Scintilla's loader: a document of its own, filled while the control still
// shows its old one, handed out by SCI_CREATELOADER. QScintilla does not ship
// Scintilla's declaration of it, so it is declared here as Scintilla
// documents it, with its name, so that it is that very type.

#include <cstddef>

class ILoader {
 public:
  virtual int Release() = 0;
  // A status: SC_STATUS_OK, or SC_STATUS_BADALLOC when memory ran out.
  virtual int AddData(const char* data, std::ptrdiff_t length) = 0;
  // The filled document, with one reference that its taker must release.
  virtual void* ConvertToDocument() = 0;

 protected:
  ~ILoader() = default;
};
