#pragma once
// Where the main window opens. The placement file may hold anything: the
// place of a monitor that has since been unplugged, no size at all, or a
// size no screen can show. Bounds that give a window the user can reach are
// used as they are; others are brought onto the nearest monitor. Both
// platforms apply this rule to the bounds the show step left, just before
// the window first appears.

#include <cstdint>
#include <span>

#include "ui/Form.h"

namespace dide::ui {

// The smallest outer size at which the caption, a line of the editor with
// its scroll bar and the status bar are all visible.
inline constexpr std::int32_t kUsableWidth = 200;
inline constexpr std::int32_t kUsableHeight = 120;

// How far a window's resize border may reach past the edge of a work area:
// Windows keeps the borders of a maximised window just outside it.
inline constexpr std::int32_t kBorderAllowance = 8;

// A window can be reached when it is at least of the usable size and each of
// its four corners, taken inside the border allowance, lies on a monitor's
// work area (the monitor less its task bars and panels): so its title bar
// with its buttons and its resize grip are on screen, and it is no larger
// than the monitors it covers. With no monitor known, any bounds count as
// reachable.
bool IsReachable(const Bounds& bounds, std::span<const Bounds> work_areas);

// `wanted` itself when it is reachable. Otherwise the window goes to the
// work area it overlaps most, or, overlapping none, to the nearest one (the
// first listed of equals): its size is kept within the usable size and that
// work area, and it moves as little as it must to lie wholly on it.
Bounds ReachableBounds(const Bounds& wanted, std::span<const Bounds> work_areas);

}  // namespace dide::ui
