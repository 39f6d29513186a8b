#include "ui/Placement.h"

#include <algorithm>

namespace dide::ui {
namespace {

// Edges in 64 bits: a left of 2^31 - 1 plus a width of 2^31 - 1 must not wrap.
struct Edges {
  std::int64_t left, top, right, bottom;  // right and bottom exclusive
};

Edges EdgesOf(const Bounds& bounds) {
  const std::int64_t width = std::max<std::int64_t>(bounds.width, 0);
  const std::int64_t height = std::max<std::int64_t>(bounds.height, 0);
  return {bounds.left, bounds.top, bounds.left + width, bounds.top + height};
}

bool HasArea(const Bounds& bounds) {
  return bounds.width > 0 && bounds.height > 0;
}

bool OnSomeArea(std::int64_t x, std::int64_t y, std::span<const Bounds> work_areas) {
  return std::any_of(work_areas.begin(), work_areas.end(), [x, y](const Bounds& area) {
    const Edges e = EdgesOf(area);
    return x >= e.left && x < e.right && y >= e.top && y < e.bottom;
  });
}

std::int64_t Overlap(std::int64_t a_start, std::int64_t a_end, std::int64_t b_start,
                     std::int64_t b_end) {
  return std::max<std::int64_t>(0, std::min(a_end, b_end) - std::max(a_start, b_start));
}

std::int64_t Gap(std::int64_t a_start, std::int64_t a_end, std::int64_t b_start,
                 std::int64_t b_end) {
  return std::max<std::int64_t>({0, b_start - a_end, a_start - b_end});
}

// The work area that the window overlaps most; overlapping none, the one
// with the smallest gap to it. Only areas with a size take part.
const Bounds* NearestArea(const Bounds& wanted, std::span<const Bounds> work_areas) {
  const Edges w = EdgesOf(wanted);
  const Bounds* best = nullptr;
  // Compared as (overlap, -gap): more overlap first, then the smaller gap.
  std::int64_t best_overlap = -1;
  std::int64_t best_gap = 0;
  for (const Bounds& area : work_areas) {
    if (!HasArea(area))
      continue;
    const Edges a = EdgesOf(area);
    // Each factor is at most the area's side, so the product fits 64 bits.
    const std::int64_t overlap =
        Overlap(w.left, w.right, a.left, a.right) * Overlap(w.top, w.bottom, a.top, a.bottom);
    const std::int64_t gap =
        Gap(w.left, w.right, a.left, a.right) + Gap(w.top, w.bottom, a.top, a.bottom);
    if (!best || overlap > best_overlap || (overlap == best_overlap && gap < best_gap)) {
      best = &area;
      best_overlap = overlap;
      best_gap = gap;
    }
  }
  return best;
}

}  // namespace

bool IsReachable(const Bounds& bounds, std::span<const Bounds> work_areas) {
  if (work_areas.empty())
    return true;
  if (bounds.width < kUsableWidth || bounds.height < kUsableHeight)
    return false;
  const Edges e = EdgesOf(bounds);
  const std::int64_t left = e.left + kBorderAllowance;
  const std::int64_t right = e.right - 1 - kBorderAllowance;
  const std::int64_t top = e.top + kBorderAllowance;
  const std::int64_t bottom = e.bottom - 1 - kBorderAllowance;
  return OnSomeArea(left, top, work_areas) && OnSomeArea(right, top, work_areas) &&
         OnSomeArea(left, bottom, work_areas) && OnSomeArea(right, bottom, work_areas);
}

Bounds ReachableBounds(const Bounds& wanted, std::span<const Bounds> work_areas) {
  if (IsReachable(wanted, work_areas))
    return wanted;
  const Bounds* area = NearestArea(wanted, work_areas);
  if (!area)
    return wanted;  // no monitor with a size: nothing better is known
  Bounds placed;
  placed.width = std::min(std::max(wanted.width, kUsableWidth), area->width);
  placed.height = std::min(std::max(wanted.height, kUsableHeight), area->height);
  const Edges a = EdgesOf(*area);
  placed.left = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(wanted.left, a.left, a.right - placed.width));
  placed.top = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(wanted.top, a.top, a.bottom - placed.height));
  return placed;
}

}  // namespace dide::ui
