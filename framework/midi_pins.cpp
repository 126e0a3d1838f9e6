/*
 * Gives MIDI inputs a handler that unpacks events for onMidiInput.
 */
#include "framework/midi_pins.h"

#include "framework/plugin_views.h"

EventHandler MidiInPin::defaultHandler() const { return &MpPluginBase::forwardMidiEvent; }
