#pragma once
// The frame that the window manager draws around the main window. Qt places
// and measures a top-level window by its client area; the program's bounds
// are the outer rectangle, frame included. On X11 the window manager tells
// the frame through the EWMH property _NET_FRAME_EXTENTS; without a window
// manager (or on another window system) the frame counts as zero. On a dense
// display Qt scales the window by the screen's factor (from the Xft.dpi
// resource), as Windows scales a program that knows nothing of scaling: the
// bounds and the frame here are then in those scaled pixels too.

#include <QRect>
#include <cstdint>
#include <optional>

#include "ui/Form.h"

class QWindow;

namespace dide::ui {

struct FrameExtents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;

  friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

// The client rectangle inside `outer`, within what the window system can
// place: positions from -32768 to 32767, sizes from 1 to 32767 pixels (the
// X11 coordinate space). The window system may limit the window further;
// what it allows is what the window then records.
QRect ClientRect(const Bounds& outer, const FrameExtents& frame);
Bounds OuterBounds(const QRect& client, const FrameExtents& frame);

// Asks the window manager which frame it will give `window`, which exists
// but has not been shown yet, and waits a little for the answer.
FrameExtents RequestFrameExtents(const QWindow& window);

// The frame that the window manager gives `window` now; nothing when no
// window manager runs or it tells none.
std::optional<FrameExtents> CurrentFrameExtents(const QWindow& window);

}  // namespace dide::ui
