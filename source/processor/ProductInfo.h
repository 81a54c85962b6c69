#pragma once

namespace TWK::ProductInfo
{

// The identity the about panel, the info report and the preset snapshots show.
inline constexpr const char* name = "Quillon VX-3";
inline constexpr const char* version = "3.0.0";
inline constexpr int buildNumber = 336;

// Where the Debian package puts the user manual, beside its copyright and changelog.
inline constexpr const char* systemManualFolder = "/usr/share/doc/quillon-vx3";

} // namespace TWK::ProductInfo
