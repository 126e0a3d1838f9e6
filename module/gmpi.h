/* The module's binary interface in plain C, for hosts written in C: result
 * codes, identifiers, the 40-byte event record, event and pin codes, slot
 * numbers and slot signatures. Every interface pointer points at an object
 * whose first member is its slot table; each slot takes the object first.
 * The C++ declarations beside this file are the same contract (a test
 * compares them). */
#ifndef GMPI_H
#define GMPI_H

#include <stdint.h>

#define GMPI_ENTRY_POINT "MP_GetFactory"

enum { GMPI_OK = 0, GMPI_FAIL = -1, GMPI_NOSUPPORT = -2 };

/* 16 bytes in the layout of a Windows GUID, compared byte for byte. */
typedef struct GmpiInterfaceId {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
} GmpiInterfaceId;

static const GmpiInterfaceId GMPI_IID_UNKNOWN = {0x00000000, 0x0000, 0xC000, {0, 0, 0, 0, 0, 0, 0, 0x46}};
static const GmpiInterfaceId GMPI_IID_FACTORY = {0x9A7904B7, 0x7F7F, 0x4D61, {0xB5, 0x58, 0xC1, 0xA6, 0x69, 0x5B, 0xB6, 0x38}};
static const GmpiInterfaceId GMPI_IID_FACTORY2 = {0x91C3D2EE, 0xC701, 0x4F35, {0x91, 0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x76}};
static const GmpiInterfaceId GMPI_IID_PLUGIN = {0x2B0DFC7E, 0xA539, 0x49CD, {0xB7, 0x2D, 0x32, 0xFF, 0x9D, 0xF0, 0xD9, 0xE4}};
static const GmpiInterfaceId GMPI_IID_PLUGIN2 = {0x1E07E3E8, 0x8118, 0x457F, {0xA6, 0x3C, 0xD4, 0xF2, 0x82, 0xA0, 0xF5, 0x19}};
static const GmpiInterfaceId GMPI_IID_LEGACY_INITIALIZATION = {
    0x0B471002, 0x5627, 0x4D46, {0x98, 0x4E, 0xC0, 0xDC, 0x79, 0xD0, 0xAD, 0x35}};
static const GmpiInterfaceId GMPI_IID_HOST_AUX = {0x87CCD426, 0x71D7, 0x414E, {0xA9, 0xA6, 0x5A, 0xDC, 0xA8, 0x1C, 0x74, 0x20}};
static const GmpiInterfaceId GMPI_IID_HOST_SERVICES = {
    0x4F1B532F, 0x3C46, 0x4927, {0xA4, 0x98, 0x61, 0x48, 0x67, 0x42, 0x5B, 0xE7}};

/* The host's event record; the host owns it, the plugin reads it during
 * processBlock only. data, when not null, holds the bytes; else inlineData
 * does, and then size is at most 8. */
typedef struct GmpiHostEvent {
    int32_t timestamp;
    int32_t type;
    int32_t pinId;
    int32_t size;
    uint8_t inlineData[8];
    const void* data;
    const struct GmpiHostEvent* next;
} GmpiHostEvent;

enum {
    GMPI_EVENT_PIN_VALUE = 100,
    GMPI_EVENT_PIN_STATE_A = 101,
    GMPI_EVENT_PIN_STATE_B = 102,
    GMPI_EVENT_MIDI = 103,
    GMPI_EVENT_REFRESH_OUTPUTS = 104
};

enum { GMPI_PIN_MIDI = 2, GMPI_PIN_BOOL = 4, GMPI_PIN_INT = 8 };
enum { GMPI_PIN_IN = 0, GMPI_PIN_OUT = 1 };

/* Slots 0 to 2 of every interface. */
enum { GMPI_SLOT_QUERY_INTERFACE = 0, GMPI_SLOT_ADD_REF = 1, GMPI_SLOT_RELEASE = 2 };
/* The factory. */
enum { GMPI_FACTORY_CREATE_INSTANCE = 3, GMPI_FACTORY_GET_SDK_INFORMATION = 4, GMPI_FACTORY_CREATE_INSTANCE2 = 5 };
/* The plugin's first view, which is its identity. */
enum { GMPI_PLUGIN_PREPARE = 3, GMPI_PLUGIN_ASSIGN_BUFFER = 4, GMPI_PLUGIN_PROCESS_BLOCK = 5, GMPI_PLUGIN_DELIVER_MESSAGE = 6 };
/* The plugin's second view. */
enum {
    GMPI_PLUGIN2_ATTACH_HOST = 3,
    GMPI_PLUGIN2_PREPARE = 4,
    GMPI_PLUGIN2_ASSIGN_BUFFER = 5,
    GMPI_PLUGIN2_PROCESS_BLOCK = 6,
    GMPI_PLUGIN2_DELIVER_MESSAGE = 7
};
/* The host's services, as the plugin calls them (slot 4 is not called). */
enum { GMPI_HOST_OUTPUT_PIN_DATA = 3, GMPI_HOST_REQUEST_SLEEP = 5 };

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

#endif
