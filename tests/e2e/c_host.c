/* A host written in C: it loads the built module file and reaches the
 * factory through raw slot numbers, with no C++ declaration in sight. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

typedef void (*Slot)(void);
typedef int32_t (*GetFactoryFn)(void** factory);
typedef int32_t (*QueryInterfaceFn)(void* self, const unsigned char* iid, void** object);
typedef int32_t (*CountFn)(void* self);
typedef int32_t (*GetSdkInformationFn)(void* self, int32_t* version, int32_t capacity, uint16_t* text);
typedef int32_t (*CreateInstanceFn)(void* self, const uint16_t* id, int32_t subtype, void* host, void** object);
typedef int32_t (*CreateInstance2Fn)(void* self, const uint16_t* id, int32_t subtype, void** object);

enum { SlotQueryInterface = 0, SlotAddRef = 1, SlotRelease = 2, SlotCreateInstance = 3,
       SlotGetSdkInformation = 4, SlotCreateInstance2 = 5 };

static const unsigned char iidUnknown[16] = {0, 0, 0, 0, 0, 0, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0, 0x46};
static const unsigned char iidComBase[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
static const unsigned char iidFactory[16] = {0xB7, 0x04, 0x79, 0x9A, 0x7F, 0x7F, 0x61, 0x4D,
                                             0xB5, 0x58, 0xC1, 0xA6, 0x69, 0x5B, 0xB6, 0x38};
static const unsigned char iidFactory2[16] = {0xEE, 0xD2, 0xC3, 0x91, 0x01, 0xC7, 0x35, 0x4F,
                                              0x91, 0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x76};

static int failures = 0;
static int checks = 0;

#define CHECK(condition)                                                        \
    do {                                                                        \
        ++checks;                                                               \
        if (!(condition)) {                                                     \
            ++failures;                                                         \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
        }                                                                       \
    } while (0)

static Slot slot(void* object, int index) {
    Slot* table = *(Slot**)object;
    return table[index];
}

static GetFactoryFn loadEntryPoint(const char* path) {
    GetFactoryFn entry = NULL;
#if defined(_WIN32)
    wchar_t widePath[1024];
    HMODULE module;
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
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    void* symbol;
    if (module == NULL) {
        fprintf(stderr, "dlopen failed: %s\n", dlerror());
        return NULL;
    }
    symbol = dlsym(module, "MP_GetFactory");
    memcpy(&entry, &symbol, sizeof entry);
#endif
    return entry;
}

static void utf16(const char* text, uint16_t* out) {
    while (*text) {
        *out++ = (uint16_t)(unsigned char)*text++;
    }
    *out = 0;
}

int main(void) {
    GetFactoryFn getFactory = loadEntryPoint(ARPEGGIATOR_MODULE_PATH);
    void* factory = NULL;
    void* again = NULL;
    void* object = NULL;
    int32_t version = 0;
    uint16_t text[40];
    uint16_t expected[40];
    uint16_t id[40];

    if (getFactory == NULL) {
        fprintf(stderr, "no MP_GetFactory in %s\n", ARPEGGIATOR_MODULE_PATH);
        return 1;
    }
    CHECK(getFactory(&factory) == 0);
    CHECK(factory != NULL);
    CHECK(getFactory(&again) == 0);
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
    object = factory;
    CHECK(((QueryInterfaceFn)slot(factory, SlotQueryInterface))(factory, iidComBase, &object) == -2);
    CHECK(object == NULL);

    CHECK(((CountFn)slot(factory, SlotAddRef))(factory) == 1);
    CHECK(((CountFn)slot(factory, SlotRelease))(factory) == 1);
    CHECK(((CountFn)slot(factory, SlotRelease))(factory) == 1);

    utf16("MS Compiler V1940 (Release)", expected);
    memset(text, 0xAB, sizeof text);
    CHECK(((GetSdkInformationFn)slot(factory, SlotGetSdkInformation))(factory, &version, 28, text) == 0);
    CHECK(version == 30800);
    CHECK(memcmp(text, expected, 28 * sizeof(uint16_t)) == 0);
    memset(text, 0xAB, sizeof text);
    version = 0;
    CHECK(((GetSdkInformationFn)slot(factory, SlotGetSdkInformation))(factory, &version, 27, text) == 0);
    CHECK(version == 30800);
    CHECK(text[0] == 0);

    utf16("No Such Plugin", id);
    object = factory;
    CHECK(((CreateInstanceFn)slot(factory, SlotCreateInstance))(factory, id, 0, NULL, &object) == -2);
    CHECK(object == NULL);
    object = factory;
    CHECK(((CreateInstance2Fn)slot(factory, SlotCreateInstance2))(factory, id, 0, &object) == -2);
    CHECK(object == NULL);

    printf("c_host: %d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
