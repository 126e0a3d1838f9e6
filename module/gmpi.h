/* The module's binary interface in plain C, for hosts written in C: result
 * codes, identifiers, the 40-byte event record, event and pin codes, slot
 * numbers and slot signatures. Every interface pointer points at an object
 * whose first member is its slot table; each slot takes the object first.
 * The C++ declarations beside this file are the same contract (a test
 * compares them). examples/minimal_host.c is a whole host written from it.
 *
 * Threads: the factory may be called from any thread once the module is
 * loaded; creation calls may overlap. A plugin is driven from one thread at
 * a time: attach, prepare, processBlock, deliverMessage and its release
 * never overlap for one instance. Everything a plugin does, its calls to
 * the host included, happens inside the host's call. Instances share
 * nothing but the factory and the C library's random generator.
 *
 * Lifetime: no slot of a plugin may be called once its count has reached 0.
 * A release past the last, or a block after it, is a use after free on the
 * host's side: the object is gone. */
#ifndef GMPI_H
#define GMPI_H

#include <stdint.h>

/* The one export: int32_t MP_GetFactory(void** factory). Writes the
 * factory's address, the same on every call, and returns GMPI_OK; a null
 * address gives GMPI_FAIL. The factory is not reference counted: its addRef
 * and release answer 1 and change nothing; it lives until the module is
 * unloaded, after which nothing of the module may be called. */
#define GMPI_ENTRY_POINT "MP_GetFactory"

/* Every slot that reports an outcome answers one of these. On GMPI_FAIL or
 * GMPI_NOSUPPORT an out pointer that the slot writes holds null; a null
 * pointer passed to any slot that takes one gives GMPI_FAIL and writes
 * nothing.
 *   slot                      OK   FAIL                       NOSUPPORT
 *   MP_GetFactory             yes  null address               -
 *   queryInterface            yes  null iid or out            unknown iid
 *   createInstance(2)         yes  null id or out; the        no plugin of this
 *                                  plugin's creation threw    (subtype, id)
 *   getSdkInformation         yes  null version, or null      -
 *                                  text with capacity > 0
 *   attachHost                its IMpHostServices query's result; FAIL for null
 *   assignBuffer              yes  no pin of this id, or null buffer
 *   prepare, deliverMessage   always OK */
enum { GMPI_OK = 0, GMPI_FAIL = -1, GMPI_NOSUPPORT = -2 };

/* 16 bytes in the layout of a Windows GUID (three little-endian integers,
 * then eight bytes), compared byte for byte. */
typedef struct GmpiInterfaceId {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} GmpiInterfaceId;

/* Note the C0 in the third group: not the component object model's base
 * identifier, which nothing here answers. */
static const GmpiInterfaceId GMPI_IID_UNKNOWN = {0x00000000, 0x0000, 0xC000, {0, 0, 0, 0, 0, 0, 0, 0x46}};
/* The factory answers UNKNOWN, FACTORY and FACTORY2, all with one address. */
static const GmpiInterfaceId GMPI_IID_FACTORY = {
    0x9A7904B7, 0x7F7F, 0x4D61, {0xB5, 0x58, 0xC1, 0xA6, 0x69, 0x5B, 0xB6, 0x38}};
static const GmpiInterfaceId GMPI_IID_FACTORY2 = {
    0x91C3D2EE, 0xC701, 0x4F35, {0x91, 0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x76}};
/* A plugin answers UNKNOWN and PLUGIN with its identity (the pointer that
 * creation gives), PLUGIN2 and LEGACY_INITIALIZATION with two further views.
 * Every view of one plugin shares its one reference count. */
static const GmpiInterfaceId GMPI_IID_PLUGIN = {
    0x2B0DFC7E, 0xA539, 0x49CD, {0xB7, 0x2D, 0x32, 0xFF, 0x9D, 0xF0, 0xD9, 0xE4}};
static const GmpiInterfaceId GMPI_IID_PLUGIN2 = {
    0x1E07E3E8, 0x8118, 0x457F, {0xA6, 0x3C, 0xD4, 0xF2, 0x82, 0xA0, 0xF5, 0x19}};
static const GmpiInterfaceId GMPI_IID_LEGACY_INITIALIZATION = {
    0x0B471002, 0x5627, 0x4D46, {0x98, 0x4E, 0xC0, 0xDC, 0x79, 0xD0, 0xAD, 0x35}};
/* What a plugin asks of the host object at attachHost, in this order. The
 * auxiliary interface is only held: a host may answer it GMPI_NOSUPPORT with
 * null. Without the services the plugin sends nothing and never sleeps. */
static const GmpiInterfaceId GMPI_IID_HOST_AUX = {
    0x87CCD426, 0x71D7, 0x414E, {0xA9, 0xA6, 0x5A, 0xDC, 0xA8, 0x1C, 0x74, 0x20}};
static const GmpiInterfaceId GMPI_IID_HOST_SERVICES = {
    0x4F1B532F, 0x3C46, 0x4927, {0xA4, 0x98, 0x61, 0x48, 0x67, 0x42, 0x5B, 0xE7}};

/* The host's event record: 40 bytes, little-endian, 64-bit pointers.
 *
 * A block's events are a list linked by next (null after the last), in
 * non-decreasing timestamp order; timestamps are frames from the block's
 * start, below its count. A negative one counts as 0; a group at the count
 * or past it ends the block unapplied, but in a block of 0 frames a group
 * at 0 is applied (no stretch of frames comes before it). Events of one
 * timestamp form a group: first every value of the group, wherever it
 * stands in the list (two values for one pin: the later counts), then its
 * MIDI in list order, then the plugin reacts once, to the final values.
 * The host owns the records and the bytes they point at; the plugin reads
 * them only during the processBlock call that hands them over.
 *
 * The bytes are at data when it is not null, whatever size says; else in
 * inlineData, and then size must be at most 8 (an event claiming more
 * carries nothing). Each event holds one message or one value. */
typedef struct GmpiHostEvent {
    int32_t timestamp;
    int32_t type;
    int32_t pinId;
    int32_t size;
    uint8_t inlineData[8];
    const void* data;
    const struct GmpiHostEvent* next;
} GmpiHostEvent;

/* Event types; others are skipped, as are events for pin ids without a pin.
 *   PIN_VALUE  sets an input pin: a bool pin reads 4 bytes as an int32 (not
 *              0 is true) and any other size its first byte (1 to 3 or 5
 *              to 8 bytes inline, or past 4 behind data); an int pin (an
 *              enum's value, the choice's number) reads up to 4 bytes,
 *              little-endian, over its low bytes. Size 0 or less leaves the
 *              value as it was; the plugin still reacts to the change.
 *   PIN_STATE_A, PIN_STATE_B  a change without a value: the plugin reacts.
 *   MIDI       MIDI for a MIDI input pin: one message, either MIDI 1.0 bytes
 *              (status first; running status is not kept, bytes after the
 *              first message are ignored, a message cut short is dropped)
 *              or one Universal MIDI Packet, each 32-bit word most
 *              significant byte first (a note-on: 40 90 3C 00 C9 92 00 00).
 *              The arpeggiator keeps only 8-byte MIDI 2.0 channel voice
 *              packets (type 4) and what it converts from MIDI 1.0; other
 *              packets (type 2, MIDI 1.0 in UMP, among them), system
 *              exclusive and words in the other byte order are dropped
 *              without a word.
 *   REFRESH_OUTPUTS  the plugin sends the value of every value output pin.
 * A host sends each input pin its document default before the first block:
 * a fresh plugin's pins hold 0 (Mode Off) until then. A pin without a
 * default attribute holds 0 (false) until it is sent a value; MIDI pins
 * take none. */
enum {
    GMPI_EVENT_PIN_VALUE = 100,
    GMPI_EVENT_PIN_STATE_A = 101,
    GMPI_EVENT_PIN_STATE_B = 102,
    GMPI_EVENT_MIDI = 103,
    GMPI_EVENT_REFRESH_OUTPUTS = 104
};

/* Pin datatypes as the document names them: "midi" 2, "bool" 4, "enum" 8
 * (an int32 value); directions: no direction attribute 0 (in), "out" 1. */
enum { GMPI_PIN_MIDI = 2, GMPI_PIN_BOOL = 4, GMPI_PIN_INT = 8 };
enum { GMPI_PIN_IN = 0, GMPI_PIN_OUT = 1 };

/* Slots 0 to 2 of every interface.
 *   queryInterface  writes the interface, with one reference added, or null.
 *   addRef, release answer the count after the call; the plugin's last
 *                   release destroys it, which releases what it holds of the
 *                   host. */
enum { GMPI_SLOT_QUERY_INTERFACE = 0, GMPI_SLOT_ADD_REF = 1, GMPI_SLOT_RELEASE = 2 };
/* The factory. The plugin id is the document's Plugin id attribute (not its
 * name) as NUL-terminated UTF-16, matched code unit for code unit; subtype
 * is 0 for this module's plugin. The new plugin comes with one reference,
 * the caller's.
 *   createInstance   creates and attaches the host object given (the
 *                    attachHost below, through the LEGACY_INITIALIZATION
 *                    view); the path a host should take. It answers GMPI_OK
 *                    once the plugin is made, whatever the attach found: a
 *                    host object that offers no services gets a plugin that
 *                    sends nothing.
 *   createInstance2  creates without a host: attach it through PLUGIN2 before
 *                    the first block; that attachHost answers the services
 *                    query's result.
 *   getSdkInformation  writes 30800 and "MS Compiler V1940 (Release)" (28 code
 *                    units with the terminator; a smaller capacity gets an
 *                    empty string). Both are fixed by the format, the same in
 *                    every module: they say nothing about the build. */
enum { GMPI_FACTORY_CREATE_INSTANCE = 3, GMPI_FACTORY_GET_SDK_INFORMATION = 4, GMPI_FACTORY_CREATE_INSTANCE2 = 5 };
/* The plugin's first view, which is its identity. */
enum {
    GMPI_PLUGIN_PREPARE = 3,
    GMPI_PLUGIN_ASSIGN_BUFFER = 4,
    GMPI_PLUGIN_PROCESS_BLOCK = 5,
    GMPI_PLUGIN_DELIVER_MESSAGE = 6
};
/* The plugin's second view.
 *   attachHost  queries the host object for HOST_AUX, then HOST_SERVICES,
 *               keeping one reference of each (none from a query that
 *               fails); a second attach gives back what the first took. The
 *               host object itself gets no reference.
 *   prepare     does nothing; a host may call it after attaching.
 *   processBlock  the block's count in frames and its first event (or null).
 *               Outputs come only during the call, through outputPinData.
 *   assignBuffer, deliverMessage  a host of this plugin needs neither: it
 *               has no audio pins, and a message changes nothing. */
enum {
    GMPI_PLUGIN2_ATTACH_HOST = 3,
    GMPI_PLUGIN2_PREPARE = 4,
    GMPI_PLUGIN2_ASSIGN_BUFFER = 5,
    GMPI_PLUGIN2_PROCESS_BLOCK = 6,
    GMPI_PLUGIN2_DELIVER_MESSAGE = 7
};
/* The plugin's LEGACY_INITIALIZATION view: slots 0 to 2, then attachHost,
 * the same as PLUGIN2's. The factory's createInstance attaches through it. */
enum { GMPI_LEGACY_ATTACH_HOST = 3 };
/* The host object that attachHost is given need only answer queryInterface
 * (slot 0): the plugin calls it twice there, HOST_AUX then HOST_SERVICES,
 * and never adds or releases a reference to the host object itself. It may
 * be the services object, answering HOST_SERVICES with its own address (and
 * one reference). Of what the queries give, the plugin calls the services
 * at slots 3 and 5 and releases each object once (slot 2) when it is
 * destroyed: the auxiliary object needs slots 0 to 2 and nothing more. */
/* The host's services, as the plugin calls them; slot 4 is never called but
 * must be there (any function fits; ours is a GmpiCount). Both answer a
 * result that the plugin ignores.
 *   outputPinData  one output: a MIDI Out message (this plugin's: one 8-byte
 *               MIDI 2.0 channel voice packet, words most significant byte
 *               first; another module may send MIDI 1.0 bytes, status
 *               first) or a value; timestamp in frames from the block's
 *               start, within the block. When the host's events are in
 *               timestamp order, as they must be, no output comes before
 *               the one sent last; given out of order, outputs follow the
 *               events that caused them. The bytes are valid during the
 *               call only.
 *   requestSleep  the plugin has nothing to do until its next event: the host
 *               may skip its blocks until it has events for it. */
enum { GMPI_HOST_OUTPUT_PIN_DATA = 3, GMPI_HOST_REQUEST_SLEEP = 5 };

/* An entry of a slot table, cast to its slot's signature below to call it:
 * ((GmpiPrepare)(*(GmpiSlot**)object)[GMPI_PLUGIN2_PREPARE])(object). */
typedef void (*GmpiSlot)(void);

typedef int32_t (*GmpiGetFactory)(void** factory);
typedef int32_t (*GmpiQueryInterface)(void* self, const GmpiInterfaceId* iid, void** object);
typedef int32_t (*GmpiCount)(void* self);
/* capacity counts UTF-16 code units including the terminator. */
typedef int32_t (*GmpiGetSdkInformation)(void* self, int32_t* version, int32_t capacity, uint16_t* text);
typedef int32_t (*GmpiCreateInstance)(void* self, const uint16_t* pluginId, int32_t subtype, void* host, void** object);
typedef int32_t (*GmpiCreateInstance2)(void* self, const uint16_t* pluginId, int32_t subtype, void** object);
typedef int32_t (*GmpiPrepare)(void* self);
typedef int32_t (*GmpiAssignBuffer)(void* self, int32_t pinId, void* buffer);
typedef void (*GmpiProcessBlock)(void* self, int32_t count, const GmpiHostEvent* events);
typedef int32_t (*GmpiDeliverMessage)(void* self, int32_t id, int32_t size, const void* data);
typedef int32_t (*GmpiAttachHost)(void* self, void* host);
typedef int32_t (*GmpiOutputPinData)(void* self, int32_t timestamp, int32_t pinId, int32_t size, const void* bytes);
typedef int32_t (*GmpiRequestSleep)(void* self);

/* The description document, in the module file: Windows resource type
 * "GMPXML", name 1 (language 1033); in an ELF file the section .gmpxml. UTF-8
 * XML:
 *   <PluginList>
 *     <Plugin id="QV Arpeggiator" name="Arpeggiator" category="MIDI">
 *       <Audio>
 *         <Pin name="Mode" datatype="enum" default="1" metadata="Off,Up,Down,Up/Down,Random"/>
 *         ...
 * Pins have no id attribute: a pin's id is its position among the Pin
 * elements, from 0. datatype is "bool", "enum" or "midi"; direction "out"
 * marks an output, none an input; default is the value to send first. An
 * enum's metadata lists its labels by value, from 0 ("Off,Up,...": Off 0,
 * Up 1); a label may carry its value after "=", and those after it count
 * on from there ("1=0,2,3,4,5": "1" 0 to "5" 4). */

#endif
