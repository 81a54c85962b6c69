#pragma once

#include "twk_gui/BaseEditor.h"

namespace TWK
{

class VX3QuillonProcessor;

/** The Quillon VX-3 panel: four switches, five knobs and two meters on the frame. */
class VX3QuillonEditor : public BaseEditor
{
public:
    explicit VX3QuillonEditor (VX3QuillonProcessor& processor);
    ~VX3QuillonEditor() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VX3QuillonEditor)
};

} // namespace TWK
