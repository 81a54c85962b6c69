#pragma once

namespace TWK::ProductInfo
{

// The identity the about panel, the info report and the preset snapshots show.
inline constexpr const char* name = "Quillon VX-3";
inline constexpr const char* version = "3.0.0";
inline constexpr int buildNumber = 336;

} // namespace TWK::ProductInfo
