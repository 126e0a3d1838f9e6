/*
 * Binds MIDI inputs to the plugin member that unpacks an event's payload.
 */
#include "framework/midi_pins.h"

#include "framework/mp_plugin_base.h"

EventHandler MidiInPin::defaultHandler() const { return &MpPluginBase::forwardMidiEvent; }
