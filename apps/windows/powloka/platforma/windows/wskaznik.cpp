/*
 * Asks Win32 for the pointer position and the monitor under a point, turning failures into
 * nullopt.
 */
#include "platforma/windows/wskaznik.hpp"

#include <windows.h>

namespace axo::platforma {

namespace {

// A RECT holds edges: left -1920 and right 0 give x -1920 and width 1920.
Prostokat prostokat(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

}  // namespace

std::optional<Punkt> pozycja_wskaznika() {
  POINT p{};
  if (!GetCursorPos(&p)) return std::nullopt;
  return Punkt{p.x, p.y};
}

std::optional<Monitor> monitor_w_punkcie(Punkt punkt) {
  HMONITOR monitor = MonitorFromPoint(POINT{punkt.x, punkt.y}, MONITOR_DEFAULTTONULL);
  if (monitor == nullptr) return std::nullopt;
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(monitor, &info)) return std::nullopt;
  return Monitor{prostokat(info.rcMonitor), prostokat(info.rcWork)};
}

}  // namespace axo::platforma
