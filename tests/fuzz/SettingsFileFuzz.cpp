// The interface preferences file as it may be found in a user's folder: any bytes, read through
// the same function the editor's menu calls when it opens.

#include "FuzzSupport.h"
#include "twk_gui/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto file = TWK::Fuzz::scratchFolder().getChildFile ("settings.json");
    TWK_FUZZ_CHECK (file.replaceWithData (data, size));

    // A file is the preferences' object or nothing; either way the three words read as text.
    const auto settings = TWK::SettingsFile::read (file);
    TWK_FUZZ_CHECK (settings.isVoid() || settings.isObject());

    for (const auto* key : { "knob_mode", "knob_sensitivity", "gui_size" })
        TWK::SettingsFile::readString (settings, key, "fallback");

    return 0;
}
