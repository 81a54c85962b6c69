#pragma once

#include <string>

namespace TWK::Lv2
{

// The plug-in's identity, fixed for good: hosts store these in sessions. The URI comes from the
// build (QUILLON_LV2_URI); the UI, state and preset URIs hang off it as earlier releases had them.
inline std::string pluginUri()                { return QUILLON_LV2_URI; }
inline std::string uiUri()                    { return pluginUri() + ":UI"; }
inline std::string stateUri()                 { return pluginUri() + ":StateString"; }
inline std::string presetUri (int index)      { return pluginUri() + ":preset" + std::to_string (index + 1); }

// The one shared library that holds the plug-in and its UI, beside the Turtle in the bundle.
inline constexpr const char* libraryName = "libQuillonVX3.so";

} // namespace TWK::Lv2
