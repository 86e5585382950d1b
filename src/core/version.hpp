// The program's version texts.
#pragma once

namespace Version {
inline constexpr const char* version = "23002";
inline constexpr const char* caption = "Ravoru zororedu zaz";
}  // namespace Version
