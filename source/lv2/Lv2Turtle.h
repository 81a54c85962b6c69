#pragma once

#include <string>

namespace TWK
{
class BaseProcessor;
}

namespace TWK::Lv2
{

/** The bundle's Turtle files, written from the processor's port table and preset table, so
    nothing about a port or a preset is typed twice. */
struct BundleTurtle
{
    std::string manifest;   // manifest.ttl: the plug-in, its UI and its presets with their port values, what every host reads first
    std::string plugin;     // QuillonVX3.ttl: ports, groups, features, metadata
};

BundleTurtle writeBundleTurtle (BaseProcessor& processor);

/** A number as a Turtle decimal that reads back as the same float ("1.0", "0.467667"). */
std::string turtleDecimal (float value);

/** A text as a Turtle string literal, quotes and backslashes escaped. */
std::string turtleString (const std::string& text);

} // namespace TWK::Lv2
