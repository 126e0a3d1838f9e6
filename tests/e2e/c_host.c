/* A host written in C: it loads the built module file and reaches the
 * factory through raw slot numbers, with no C++ declaration in sight. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "module/gmpi.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

/* The common type in which slots are stored. A slot must be cast to its real signature before the
   call; calling through this type would pass no arguments. */
typedef void (*Slot)(void);
typedef int32_t (*GetFactoryFn)(void** factory);
/* C has no implicit object, so each call names the object twice: once to find the slot and once as
   self. */
typedef int32_t (*QueryInterfaceFn)(void* self, const unsigned char* iid, void** object);
typedef int32_t (*CountFn)(void* self);
/* Capacity counts 16-bit units, the terminator included, and not bytes. */
typedef int32_t (*GetSdkInformationFn)(void* self, int32_t* version, int32_t capacity, uint16_t* text);
typedef int32_t (*CreateInstanceFn)(void* self, const uint16_t* id, int32_t subtype, void* host, void** object);
/* This form takes no host, so the plugin it creates has none until the attach slot is called. */
typedef int32_t (*CreateInstance2Fn)(void* self, const uint16_t* id, int32_t subtype, void** object);

typedef int32_t (*AttachHostFn)(void* self, void* host);
typedef int32_t (*AssignBufferFn)(void* self, int32_t pin, void* buffer);
typedef void (*ProcessBlockFn)(void* self, int32_t count, const void* events);
typedef int32_t (*DeliverMessageFn)(void* self, int32_t id, int32_t size, const void* data);

/* The 40-byte event record, from the boundary's C header; this host checks
 * the offsets it relies on. */
typedef GmpiHostEvent HostEvent;

/* An array of size -1 does not compile, so a record of another size stops the build and not the
   run. */
typedef char HostEventIs40Bytes[sizeof(HostEvent) == 40 ? 1 : -1];
/* The same trick pins the field offsets. The inline bytes take 16 to 23, and the two pointers
   start at 24 and 32. */
typedef char HostEventOffsets[offsetof(HostEvent, type) == 4 && offsetof(HostEvent, pinId) == 8 &&
                                      offsetof(HostEvent, size) == 12 && offsetof(HostEvent, inlineData) == 16 &&
                                      offsetof(HostEvent, data) == 24 && offsetof(HostEvent, next) == 32
                                  ? 1
                                  : -1];
typedef char HeaderRecordAgrees[sizeof(GmpiHostEvent) == sizeof(HostEvent) &&
                                        offsetof(GmpiHostEvent, size) == offsetof(HostEvent, size) &&
                                        offsetof(GmpiHostEvent, data) == offsetof(HostEvent, data) &&
                                        offsetof(GmpiHostEvent, next) == offsetof(HostEvent, next)
                                    ? 1
                                    : -1];

/* Slots 0 to 2 are common to the objects used here. From 3 on, the meaning depends on the
   interface: 3 creates an instance on the factory but attaches the host on the plugin's second
   view. */
enum {
    SlotQueryInterface = 0,
    SlotAddRef = 1,
    SlotRelease = 2,
    SlotCreateInstance = 3,
    SlotGetSdkInformation = 4,
    SlotCreateInstance2 = 5
};

/* The plugin's two views number the same work differently: processBlock is slot 5 in the first and
   6 in the second. An index is valid just for a pointer of its own view. */
enum {
    PluginSlotPrepare = 3,
    PluginSlotAssignBuffer = 4,
    PluginSlotProcessBlock = 5,
    PluginSlotDeliverMessage = 6,
    Plugin2SlotAttachHost = 3,
    Plugin2SlotProcessBlock = 6
};

/* The boundary's C header numbers the slots as this host does. */
typedef char HeaderSlotsAgree[GMPI_SLOT_QUERY_INTERFACE == 0 && GMPI_SLOT_ADD_REF == 1 && GMPI_SLOT_RELEASE == 2 &&
                                      GMPI_FACTORY_CREATE_INSTANCE == 3 && GMPI_FACTORY_GET_SDK_INFORMATION == 4 &&
                                      GMPI_FACTORY_CREATE_INSTANCE2 == 5 && GMPI_PLUGIN_PREPARE == 3 &&
                                      GMPI_PLUGIN_ASSIGN_BUFFER == 4 && GMPI_PLUGIN_PROCESS_BLOCK == 5 &&
                                      GMPI_PLUGIN_DELIVER_MESSAGE == 6 && GMPI_PLUGIN2_ATTACH_HOST == 3 &&
                                      GMPI_PLUGIN2_PROCESS_BLOCK == 6 && GMPI_HOST_OUTPUT_PIN_DATA == 3 &&
                                      GMPI_HOST_REQUEST_SLEEP == 5 && GMPI_LEGACY_ATTACH_HOST == 3
                                  ? 1
                                  : -1];

static const unsigned char iidPlugin2[16] = {0xE8, 0xE3, 0x07, 0x1E, 0x18, 0x81, 0x7F, 0x45,
                                             0xA6, 0x3C, 0xD4, 0xF2, 0x82, 0xA0, 0xF5, 0x19};
static const unsigned char iidHostServices[16] = {0x2F, 0x53, 0x1B, 0x4F, 0x46, 0x3C, 0x27, 0x49,
                                                  0xA4, 0x98, 0x61, 0x48, 0x67, 0x42, 0x5B, 0xE7};
static const unsigned char iidHostAux[16] = {0x26, 0xD4, 0xCC, 0x87, 0xD7, 0x71, 0x4E, 0x41,
                                             0xA9, 0xA6, 0x5A, 0xDC, 0xA8, 0x1C, 0x74, 0x20};
static const unsigned char iidUnknown[16] = {0, 0, 0, 0, 0, 0, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0x46};
/* This differs from iidUnknown in the place of 0xC0: byte 8 here, byte 7 there. The factory is
   expected to accept that one and refuse this one. */
static const unsigned char iidComBase[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
static const unsigned char iidFactory[16] = {0xB7, 0x04, 0x79, 0x9A, 0x7F, 0x7F, 0x61, 0x4D,
                                             0xB5, 0x58, 0xC1, 0xA6, 0x69, 0x5B, 0xB6, 0x38};
static const unsigned char iidFactory2[16] = {0xEE, 0xD2, 0xC3, 0x91, 0x01, 0xC7, 0x35, 0x4F,
                                              0x91, 0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x76};

static int failures = 0;
static int checks = 0;

/* The condition is evaluated once, so calls that change reference counts can be checked directly.
   A failure is counted and the run goes on, which is why a pointer used afterwards needs its own
   test. The do/while makes the macro one statement. */
#define CHECK(condition)                                                                                               \
    do {                                                                                                               \
        ++checks;                                                                                                      \
        if (!(condition)) {                                                                                            \
            ++failures;                                                                                                \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);                              \
        }                                                                                                              \
    } while (0)

/* An object begins with a pointer to its slot table, hence the double indirection. The object must
   not be null. */
static Slot slot(void* object, int index) {
    Slot* table = *(Slot**)object;
    return table[index];
}

/* Returns null when the module cannot be loaded or does not export the entry point. The module
   handle is not closed, because the returned function lives in the module. */
static GetFactoryFn loadEntryPoint(const char* path) {
    GetFactoryFn entry = NULL;
#if defined(_WIN32)
    wchar_t widePath[1024];
    HMODULE module;
    /* The path is taken as UTF-8, and -1 converts the terminator too. Zero also covers a path that
       does not fit in 1024 units. */
    if (MultiByteToWideChar(CP_UTF8, 0, path, -1, widePath, 1024) == 0) {
        return NULL;
    }
    module = LoadLibraryW(widePath);
    if (module == NULL) {
        fprintf(stderr, "LoadLibraryW failed for %s: %lu\n", path, (unsigned long)GetLastError());
        return NULL;
    }
    entry = (GetFactoryFn)(void (*)(void))GetProcAddress(module, "MP_GetFactory");
#else
    /* RTLD_NOW makes an unresolved symbol fail here and not in the middle of a check. RTLD_LOCAL
       keeps the module's symbols out of later lookups. */
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void* symbol;
    if (module == NULL) {
        fprintf(stderr, "dlopen failed: %s\n", dlerror());
        return NULL;
    }
    symbol = dlsym(module, "MP_GetFactory");
    /* ISO C defines no conversion from an object pointer to a function pointer, so the bits are
       copied instead. A null symbol leaves entry null. */
    memcpy(&entry, &symbol, sizeof entry);
#endif
    return entry;
}

/* Widens byte by byte, which is correct for ASCII text. The cast to unsigned char keeps a high
   byte from being sign-extended. The output needs one unit more than the text; the longest text
   here takes 27 + 1 of 40. */
static void utf16(const char* text, uint16_t* out) {
    while (*text) {
        *out++ = (uint16_t)(unsigned char)*text++;
    }
    *out = 0;
}

/* The host's two interfaces: each object starts with its slot table. */
typedef struct HostObject {
    /* This must stay the first member, since the module finds the slots through the first bytes of
       the object. */
    const Slot* table;
    /* Starts at 0 and is kept for the checks alone: the objects are static, so reaching 0 frees
       nothing. */
    int references;
} HostObject;

static HostObject services;
static HostObject aux;
static int outputs = 0;
/* No event here has this timestamp or pin, so a check cannot match by accident when no output
   came. */
static int32_t lastTimestamp = -99;
static int32_t lastPin = -99;
static uint8_t lastBytes[8];

/* When set, every query fails yet writes the interface, adding no reference. */
static int hostFailsWithPointer = 0;

/* One function serves both objects, so either answers for both identifiers. Success adds a
   reference to the interface handed out, which the plugin must later release; an unknown
   identifier gives null and -2. */
static int32_t hostQuery(void* self, const unsigned char* iid, void** object) {
    (void)self;
    if (hostFailsWithPointer) {
        *object = memcmp(iid, iidHostAux, 16) == 0 ? (void*)&aux : (void*)&services;
        return -1;
    }
    if (memcmp(iid, iidHostServices, 16) == 0) {
        *object = &services;
        ++services.references;
        return 0;
    }
    if (memcmp(iid, iidHostAux, 16) == 0) {
        *object = &aux;
        ++aux.references;
        return 0;
    }
    *object = NULL;
    return -2;
}
/* Returns the new count. Both objects share these two functions, and self tells which counter to
   change. */
static int32_t hostAddRef(void* self) { return ++((HostObject*)self)->references; }
static int32_t hostRelease(void* self) { return --((HostObject*)self)->references; }
static int32_t hostOutputPinData(void* self, int32_t timestamp, int32_t pin, int32_t size, const void* bytes) {
    (void)self;
    ++outputs;
    lastTimestamp = timestamp;
    lastPin = pin;
    /* Clearing first means a message shorter than eight bytes is followed by zeros and not by the
       tail of the previous one. */
    memset(lastBytes, 0, sizeof lastBytes);
    /* Copies at most the eight bytes there is room for; a sixteen-byte message would keep its
       first half. */
    memcpy(lastBytes, bytes, size < 8 ? (size_t)size : 8);
    return 0;
}
static int32_t hostUnused(void* self) {
    (void)self;
    return 0;
}
/* Answers success and changes nothing, so the host goes on calling the plugin after such a
   request. */
static int32_t hostRequestSleep(void* self) {
    (void)self;
    return 0;
}

/* The position is the contract: output is slot 3 and the sleep request slot 5, as the header check
   above demands. Reordering the entries would send the module's calls to the wrong function. */
static const Slot servicesTable[6] = {(Slot)hostQuery,         (Slot)hostAddRef, (Slot)hostRelease,
                                      (Slot)hostOutputPinData, (Slot)hostUnused, (Slot)hostRequestSleep};
static const Slot auxTable[3] = {(Slot)hostQuery, (Slot)hostAddRef, (Slot)hostRelease};

/* Builds a pin value event, type 100, with the four value bytes stored inside the record. Clearing
   the record leaves next null, so the event ends a list unless the caller links it. */
static HostEvent pinValue(int32_t timestamp, int32_t pin, int32_t value) {
    HostEvent event;
    memset(&event, 0, sizeof event);
    event.timestamp = timestamp;
    event.type = 100;
    event.pinId = pin;
    event.size = 4;
    memcpy(event.inlineData, &value, 4);
    return event;
}

/* Creates the arpeggiator through slot 3 and plays one note through the
 * plugin's slots, both views. */
static void playOneNote(void* factory) {
    static const uint8_t noteOn[3] = {0x90, 0x3C, 0x64};
    /* Velocity 0x64 is 100: 100 * 65535 / 127 = 51602.4, cut to 51602 = 0xC992. */
    static const uint8_t expectedOn[8] = {0x40, 0x90, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00};
    static const uint8_t expectedOff[8] = {0x40, 0x80, 0x3C, 0x00, 0x7F, 0xFF, 0x00, 0x00};
    uint16_t id[40];
    void* plugin = NULL;
    void* plugin2 = NULL;
    int buffer = 0;
    HostEvent first[3];
    HostEvent fall;

    /* The static objects start with a null table, so it has to be set before the module may call
       into them. */
    services.table = servicesTable;
    aux.table = auxTable;
    utf16("QV Arpeggiator", id);
    CHECK(((CreateInstanceFn)slot(factory, SlotCreateInstance))(factory, id, 0, &services, &plugin) == 0);
    CHECK(plugin != NULL);
    /* CHECK does not stop on failure, so the null case has to leave before the slots are read. */
    if (plugin == NULL) {
        return;
    }
    /* Creation attaches the host, and the plugin keeps one reference on each interface. Any extra
       one taken on the way must have been given back. */
    CHECK(services.references == 1);
    CHECK(aux.references == 1);

    /* Creation left one reference, so adding one gives 2 and releasing it gives 1. */
    CHECK(((CountFn)slot(plugin, SlotAddRef))(plugin) == 2);
    CHECK(((CountFn)slot(plugin, SlotRelease))(plugin) == 1);
    CHECK(((QueryInterfaceFn)slot(plugin, SlotQueryInterface))(plugin, iidPlugin2, &plugin2) == 0);
    /* The second view is another address within the same object, with a slot table of its own. */
    CHECK(plugin2 != NULL && plugin2 != plugin);
    /* Both views share one count. The query's reference is returned here, and plugin2 stays usable
       while plugin still holds the object. */
    CHECK(((CountFn)slot(plugin2, SlotRelease))(plugin2) == 1);

    CHECK(((int32_t(*)(void*))slot(plugin, PluginSlotPrepare))(plugin) == 0);
    CHECK(((AssignBufferFn)slot(plugin, PluginSlotAssignBuffer))(plugin, 5, &buffer) == 0);
    /* Pin 5 is the last one, so 6 is refused. */
    CHECK(((AssignBufferFn)slot(plugin, PluginSlotAssignBuffer))(plugin, 6, &buffer) == -1);
    CHECK(((DeliverMessageFn)slot(plugin, PluginSlotDeliverMessage))(plugin, 0, 0, NULL) == 0);

    first[0] = pinValue(0, 2, 1); /* Mode Up */
    /* Clearing also sets the timestamp to 0, so the key arrives together with Mode and before the
       clock. */
    memset(&first[1], 0, sizeof first[1]);
    first[1].type = 103;
    first[1].pinId = 4;
    first[1].size = 3;
    /* These bytes are passed by pointer, so they must stay valid through the call. */
    first[1].data = noteOn;
    /* The clock rises last, at 10, when Mode is Up and the key is recorded. A key that came later
       would start the note at its own time instead. */
    first[2] = pinValue(10, 0, 1); /* Clock rises */
    /* The events form a list in time order, and the last one's next is already null. */
    first[0].next = &first[1];
    first[1].next = &first[2];
    ((ProcessBlockFn)slot(plugin, PluginSlotProcessBlock))(plugin, 64, first);
    /* One output and not two: with Mode Up the key itself is not forwarded, just the arpeggio's
       note. */
    CHECK(outputs == 1);
    CHECK(lastTimestamp == 10 && lastPin == 5);
    CHECK(memcmp(lastBytes, expectedOn, 8) == 0);

    /* The fall goes in through the second view although the note began through the first. It can
       end that note because both reach the same state. */
    fall = pinValue(20, 0, 0);
    ((ProcessBlockFn)slot(plugin2, Plugin2SlotProcessBlock))(plugin2, 64, &fall);
    CHECK(outputs == 2);
    CHECK(lastTimestamp == 20 && lastPin == 5);
    CHECK(memcmp(lastBytes, expectedOff, 8) == 0);

    /* A second attach through slot 3 of the second view keeps one reference each. */
    CHECK(((AttachHostFn)slot(plugin2, Plugin2SlotAttachHost))(plugin2, &services) == 0);
    CHECK(services.references == 1);
    CHECK(aux.references == 1);

    /* This drops the last reference, after which neither view may be used. The host's counts must
       then be back at 0. */
    CHECK(((CountFn)slot(plugin, SlotRelease))(plugin) == 0);
    CHECK(services.references == 0);
    CHECK(aux.references == 0);
}

/* Every slot that takes a pointer from the host answers -1 for a null one,
 * writes nothing and counts no reference. */
static void refuseNullPointers(GetFactoryFn getFactory, void* factory) {
    uint16_t id[40];
    uint16_t text[40];
    int32_t version = 0;
    /* A known non-null value, so that a refused call that wrote anything, even null, would show. */
    void* object = factory;
    void* plugin = NULL;
    void* plugin2 = NULL;
    int buffer = 0;
    HostEvent key;

    CHECK(getFactory(NULL) == -1);
    CHECK(((QueryInterfaceFn)slot(factory, SlotQueryInterface))(factory, iidFactory, NULL) == -1);
    CHECK(((QueryInterfaceFn)slot(factory, SlotQueryInterface))(factory, NULL, &object) == -1);
    CHECK(object == factory);

    utf16("QV Arpeggiator", id);
    /* The host object has no slot table yet when main gets here, so the call must be refused
       before the host is queried. */
    CHECK(((CreateInstanceFn)slot(factory, SlotCreateInstance))(factory, id, 0, &services, NULL) == -1);
    CHECK(((CreateInstanceFn)slot(factory, SlotCreateInstance))(factory, NULL, 0, &services, &object) == -1);
    CHECK(object == factory);
    CHECK(services.references == 0 && aux.references == 0);
    CHECK(((CreateInstance2Fn)slot(factory, SlotCreateInstance2))(factory, id, 0, NULL) == -1);
    CHECK(((CreateInstance2Fn)slot(factory, SlotCreateInstance2))(factory, NULL, 0, &object) == -1);
    CHECK(object == factory);

    /* A marker for the refused calls below: both it and the zero version must survive them. */
    text[0] = 0x2323;
    CHECK(((GetSdkInformationFn)slot(factory, SlotGetSdkInformation))(factory, &version, 28, NULL) == -1);
    CHECK(((GetSdkInformationFn)slot(factory, SlotGetSdkInformation))(factory, NULL, 28, text) == -1);
    CHECK(version == 0 && text[0] == 0x2323);

    /* Created without a host, which lets the attach slot be tested on its own below. */
    CHECK(((CreateInstance2Fn)slot(factory, SlotCreateInstance2))(factory, id, 0, &plugin) == 0);
    if (plugin == NULL) {
        return;
    }
    object = factory;
    CHECK(((QueryInterfaceFn)slot(plugin, SlotQueryInterface))(plugin, iidPlugin2, NULL) == -1);
    CHECK(((QueryInterfaceFn)slot(plugin, SlotQueryInterface))(plugin, NULL, &object) == -1);
    CHECK(object == factory);
    CHECK(((AssignBufferFn)slot(plugin, PluginSlotAssignBuffer))(plugin, 5, NULL) == -1);
    CHECK(((AssignBufferFn)slot(plugin, PluginSlotAssignBuffer))(plugin, 5, &buffer) == 0);
    CHECK(((QueryInterfaceFn)slot(plugin, SlotQueryInterface))(plugin, iidPlugin2, &plugin2) == 0);
    CHECK(((CountFn)slot(plugin, SlotAddRef))(plugin) == 3); /* the creation's, the query's, this one */
    CHECK(((CountFn)slot(plugin, SlotRelease))(plugin) == 2);
    /* A null host is refused with -1, like the other null pointers. */
    CHECK(((AttachHostFn)slot(plugin2, Plugin2SlotAttachHost))(plugin2, NULL) == -1);

    /* A host whose queries fail but still write: nothing is kept, so the
     * plugin stays silent and releases nothing of the host's. */
    hostFailsWithPointer = 1;
    services.table = servicesTable;
    aux.table = auxTable;
    /* The failed result has to decide, and not the pointer the query wrote. Keeping that pointer
       would mean a release later for a reference that was not counted. */
    CHECK(((AttachHostFn)slot(plugin2, Plugin2SlotAttachHost))(plugin2, &services) == -1);
    /* Put back at once, because playOneNote uses the same host and needs its queries to succeed. */
    hostFailsWithPointer = 0;
    /* A fresh plugin is in Mode Off: a key would pass straight to the host. */
    memset(&key, 0, sizeof key);
    key.type = 103;
    key.pinId = 4;
    key.size = 3;
    key.inlineData[0] = 0x90;
    key.inlineData[1] = 0x3C;
    key.inlineData[2] = 0x64;
    /* Reset so that the check below counts this call alone. It also leaves the zero that
       playOneNote's first count relies on. */
    outputs = 0;
    ((ProcessBlockFn)slot(plugin2, Plugin2SlotProcessBlock))(plugin2, 64, &key);
    CHECK(outputs == 0);
    /* The query's reference goes first and the creation's second, which destroys the plugin. */
    CHECK(((CountFn)slot(plugin2, SlotRelease))(plugin2) == 1);
    CHECK(((CountFn)slot(plugin, SlotRelease))(plugin) == 0);
    /* A release of the host's interfaces without a matching reference would leave -1 here. */
    CHECK(services.references == 0 && aux.references == 0);
}

/* The module file: the one given, else the one this build made. */
int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : ARPEGGIATOR_MODULE_PATH;
    GetFactoryFn getFactory = loadEntryPoint(path);
    void* factory = NULL;
    void* again = NULL;
    void* object = NULL;
    int32_t version = 0;
    uint16_t text[40];
    uint16_t expected[40];
    uint16_t id[40];

    if (getFactory == NULL) {
        fprintf(stderr, "no MP_GetFactory in %s\n", path);
        return 1;
    }
    /* The header's identifiers are the bytes this host spells out. */
    CHECK(memcmp(&GMPI_IID_PLUGIN2, iidPlugin2, 16) == 0);
    CHECK(memcmp(&GMPI_IID_HOST_SERVICES, iidHostServices, 16) == 0);
    CHECK(memcmp(&GMPI_IID_UNKNOWN, iidUnknown, 16) == 0);
    CHECK(memcmp(&GMPI_IID_FACTORY2, iidFactory2, 16) == 0);
    CHECK(getFactory(&factory) == 0);
    CHECK(factory != NULL);
    CHECK(getFactory(&again) == 0);
    /* The entry point hands out one factory, however often it is asked. */
    CHECK(again == factory);
    if (factory == NULL) {
        return 1;
    }

    CHECK(((QueryInterfaceFn)slot(factory, SlotQueryInterface))(factory, iidUnknown, &object) == 0);
    CHECK(object == factory);
    CHECK(((QueryInterfaceFn)slot(factory, SlotQueryInterface))(factory, iidFactory, &object) == 0);
    CHECK(object == factory);
    CHECK(((QueryInterfaceFn)slot(factory, SlotQueryInterface))(factory, iidFactory2, &object) == 0);
    CHECK(object == factory);
    /* Set to a non-null value so that the null written by the refusal can be seen. An unknown
       identifier gives -2 and clears the result, whereas a null argument gives -1 and leaves it
       alone. */
    object = factory;
    CHECK(((QueryInterfaceFn)slot(factory, SlotQueryInterface))(factory, iidComBase, &object) == -2);
    CHECK(object == NULL);

    /* The factory's count does not move: adding and releasing both answer 1, even twice in a row.
       That is why the queries above need no matching release. */
    CHECK(((CountFn)slot(factory, SlotAddRef))(factory) == 1);
    CHECK(((CountFn)slot(factory, SlotRelease))(factory) == 1);
    CHECK(((CountFn)slot(factory, SlotRelease))(factory) == 1);

    utf16("MS Compiler V1940 (Release)", expected);
    /* The fill makes any unit that was not written differ from the expected text. That text is 27
       characters and a terminator, so a capacity of 28 just fits. */
    memset(text, 0xAB, sizeof text);
    CHECK(((GetSdkInformationFn)slot(factory, SlotGetSdkInformation))(factory, &version, 28, text) == 0);
    CHECK(version == 30800);
    CHECK(memcmp(text, expected, 28 * sizeof(uint16_t)) == 0);
    memset(text, 0xAB, sizeof text);
    version = 0;
    /* One unit too few: the call still succeeds and reports the version, but the text comes back
       empty and not cut short. */
    CHECK(((GetSdkInformationFn)slot(factory, SlotGetSdkInformation))(factory, &version, 27, text) == 0);
    CHECK(version == 30800);
    CHECK(text[0] == 0);

    utf16("No Such Plugin", id);
    object = factory;
    /* An unknown name is answered with -2 and a null result through both creation slots, here with
       no host given. */
    CHECK(((CreateInstanceFn)slot(factory, SlotCreateInstance))(factory, id, 0, NULL, &object) == -2);
    CHECK(object == NULL);
    object = factory;
    CHECK(((CreateInstance2Fn)slot(factory, SlotCreateInstance2))(factory, id, 0, &object) == -2);
    CHECK(object == NULL);

    /* This runs first: it expects the host's counts at 0 and a host without tables, and it leaves
       the output count at 0 for the next call. */
    refuseNullPointers(getFactory, factory);
    playOneNote(factory);

    printf("c_host: %d checks, %d failed\n", checks, failures);
    /* The exit code tells whatever started this program whether a check failed. */
    return failures == 0 ? 0 : 1;
}
