// The program's version number, a constant of the build. Shown with two
// decimals on the version line and in full ("%f") in the log.asc header.
#pragma once

inline constexpr double VLNR_VERSION = 1.19;
