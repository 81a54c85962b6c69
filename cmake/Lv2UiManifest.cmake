# Run after the LV2 bundle's Turtle files are written (cmake -DMANIFEST=... -P this file).
#
# The panel has a fixed size for each GUI size the user picks from its menu, so the host must
# neither let the user resize the window nor keep a larger size the panel once had. JUCE states
# ui:noUserResize only in ui.ttl, which hosts such as jalv never load before they open the window;
# they then make it resizable, and a resizable GTK window grows with the panel but never shrinks.
# The manifest, which every host reads, says it too.

file(READ "${MANIFEST}" text)

string(FIND "${text}" "lv2:optionalFeature ui:noUserResize" alreadyThere)
if(NOT alreadyThere EQUAL -1)
    return()
endif()

set(uiType "\ta ui:X11UI ;\n")
string(FIND "${text}" "${uiType}" uiAt)
if(uiAt EQUAL -1)
    message(FATAL_ERROR "${MANIFEST} declares no X11 UI; the LV2 manifest's layout has changed")
endif()

string(REPLACE "${uiType}" "${uiType}\tlv2:optionalFeature ui:noUserResize ;\n" text "${text}")
file(WRITE "${MANIFEST}" "${text}")
