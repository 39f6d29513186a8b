#pragma once
// The main window as screen readers see it: a frame, as a plain Qt main
// window is, holding only the controls it shows (the hidden line buffer is
// no part of what the user sees).

class QWidget;

namespace dide::ui {

// Gives `window` this interface (and installs, once, the accessibility
// factory that gives it to the windows marked so).
void MakeAccessibleAsFrame(QWidget& window);

}  // namespace dide::ui
