/* A whole host for a module of this format, in C11, from module/gmpi.h
 * alone: it loads the module file, reads its description document, creates
 * the document's first plugin, sends its input pins their defaults, holds a
 * C major chord on its MIDI input while it drives its Clock in sixteenths
 * (120 BPM at 48 kHz, 64-frame blocks), prints what arrives on its MIDI
 * output with absolute frames, and releases everything, checking the
 * references on both sides.
 *
 *   minimal_host MODULE_FILE
 *
 * The document is read with plain string searches, enough for the documents
 * this format writes; a real host would use an XML parser. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "module/gmpi.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#endif

enum { sampleRate = 48000, blockFrames = 64, stepFrames = 6000, steps = 8, maxPins = 32, maxText = 64 };

/* Slot `slot` of interface `object`, whose first member is its table, as `type`. */
#define SLOT(object, slot, type) ((type)((*(GmpiSlot**)(object))[slot]))

/* ---- The module file and its document ---- */

typedef struct Pin {
    char name[maxText];
    char datatype[maxText];
    char defaultValue[maxText];
    int output;
} Pin;

typedef struct Document {
    char pluginId[maxText];
    char pluginName[maxText];
    Pin pins[maxPins];
    int pinCount;
} Document;

/* The value of attribute `name` inside [tag, end), or "" when it is absent. */
static void attribute(const char* tag, const char* end, const char* name, char* out) {
    char pattern[maxText + 4];
    const char* found;
    size_t length = 0;
    out[0] = '\0';
    snprintf(pattern, sizeof pattern, " %s=\"", name);
    found = strstr(tag, pattern);
    if (found == NULL || found >= end) {
        return;
    }
    found += strlen(pattern);
    while (found + length < end && found[length] != '"' && length + 1 < maxText) {
        ++length;
    }
    memcpy(out, found, length);
    out[length] = '\0';
}

/* Pins have no id attribute: a pin's id is its position, from 0. */
static int parseDocument(const char* xml, Document* document) {
    const char* plugin = strstr(xml, "<Plugin ");
    const char* tag;
    if (plugin == NULL) {
        return 0;
    }
    attribute(plugin, strchr(plugin, '>'), "id", document->pluginId);
    attribute(plugin, strchr(plugin, '>'), "name", document->pluginName);
    document->pinCount = 0;
    for (tag = strstr(plugin, "<Pin "); tag != NULL && document->pinCount < maxPins; tag = strstr(tag + 1, "<Pin ")) {
        const char* end = strstr(tag, "/>");
        Pin* pin = &document->pins[document->pinCount++];
        char direction[maxText];
        if (end == NULL) {
            return 0;
        }
        attribute(tag, end, "name", pin->name);
        attribute(tag, end, "datatype", pin->datatype);
        attribute(tag, end, "default", pin->defaultValue);
        attribute(tag, end, "direction", direction);
        pin->output = strcmp(direction, "out") == 0;
    }
    return document->pluginId[0] != '\0';
}

static int pinNamed(const Document* document, const char* name) {
    int id;
    for (id = 0; id < document->pinCount; ++id) {
        if (strcmp(document->pins[id].name, name) == 0) {
            return id;
        }
    }
    return -1;
}

#if defined(_WIN32)
typedef HMODULE Library;

static Library openLibrary(const char* path) {
    wchar_t wide[1024];
    return MultiByteToWideChar(CP_UTF8, 0, path, -1, wide, 1024) == 0 ? NULL : LoadLibraryW(wide);
}

static GmpiGetFactory entryPoint(Library library) {
    return (GmpiGetFactory)(void (*)(void))GetProcAddress(library, GMPI_ENTRY_POINT);
}

static void closeLibrary(Library library) { FreeLibrary(library); }

/* Resource type "GMPXML", name 1. */
static char* readDocument(Library library, const char* path) {
    HRSRC resource = FindResourceW(library, MAKEINTRESOURCEW(1), L"GMPXML");
    HGLOBAL loaded = resource == NULL ? NULL : LoadResource(library, resource);
    const void* bytes = loaded == NULL ? NULL : LockResource(loaded);
    DWORD size = resource == NULL ? 0 : SizeofResource(library, resource);
    char* text;
    (void)path;
    if (bytes == NULL || size == 0 || (text = malloc(size + 1)) == NULL) {
        return NULL;
    }
    memcpy(text, bytes, size);
    text[size] = '\0';
    return text;
}
#else
typedef void* Library;

/* A bare file name would send dlopen to the library search path: load it from here. */
static Library openLibrary(const char* path) {
    char local[4096];
    if (strchr(path, '/') == NULL && snprintf(local, sizeof local, "./%s", path) < (int)sizeof local) {
        return dlopen(local, RTLD_NOW | RTLD_LOCAL);
    }
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

static GmpiGetFactory entryPoint(Library library) {
    GmpiGetFactory entry;
    void* symbol = dlsym(library, GMPI_ENTRY_POINT);
    memcpy(&entry, &symbol, sizeof entry);
    return symbol == NULL ? NULL : entry;
}

static void closeLibrary(Library library) { dlclose(library); }

/* The ELF section .gmpxml, read from the file without running its code. */
static char* readDocument(Library library, const char* path) {
    FILE* file = fopen(path, "rb");
    unsigned char* image = NULL;
    char* text = NULL;
    long size;
    (void)library;
    if (file == NULL) {
        return NULL;
    }
    if (fseek(file, 0, SEEK_END) == 0 && (size = ftell(file)) > (long)sizeof(Elf64_Ehdr) &&
        fseek(file, 0, SEEK_SET) == 0 && (image = malloc((size_t)size)) != NULL &&
        fread(image, 1, (size_t)size, file) == (size_t)size) {
        const Elf64_Ehdr* header = (const Elf64_Ehdr*)(const void*)image;
        const size_t tableEnd = header->e_shoff + (size_t)header->e_shnum * sizeof(Elf64_Shdr);
        if (memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 && header->e_ident[EI_CLASS] == ELFCLASS64 &&
            tableEnd <= (size_t)size && header->e_shstrndx < header->e_shnum) {
            const Elf64_Shdr* sections = (const Elf64_Shdr*)(const void*)(image + header->e_shoff);
            const Elf64_Shdr* names = &sections[header->e_shstrndx];
            int i;
            for (i = 0; i < header->e_shnum && text == NULL; ++i) {
                const Elf64_Shdr* section = &sections[i];
                const size_t name = names->sh_offset + section->sh_name;
                if (name + sizeof ".gmpxml" <= (size_t)size && strcmp((const char*)image + name, ".gmpxml") == 0 &&
                    section->sh_offset + section->sh_size <= (size_t)size && (text = malloc(section->sh_size + 1))) {
                    memcpy(text, image + section->sh_offset, section->sh_size);
                    text[section->sh_size] = '\0';
                }
            }
        }
    }
    free(image);
    fclose(file);
    return text;
}
#endif

/* ---- The host object: IMpUnknown and IMpHostServices in one ---- */

typedef struct Host {
    const GmpiSlot* table;
    int32_t references;
    int64_t blockStart; /* the absolute frame of the block being processed */
    int32_t midiOut;    /* the pin whose outputs are printed */
    int outputs;
} Host;

static int32_t hostQueryInterface(void* self, const GmpiInterfaceId* iid, void** object) {
    Host* host = self;
    if (iid == NULL || object == NULL) {
        return GMPI_FAIL;
    }
    if (memcmp(iid, &GMPI_IID_HOST_SERVICES, sizeof *iid) == 0 || memcmp(iid, &GMPI_IID_UNKNOWN, sizeof *iid) == 0) {
        ++host->references;
        *object = host;
        return GMPI_OK;
    }
    *object = NULL; /* the auxiliary interface among them: a host may decline it */
    return GMPI_NOSUPPORT;
}

static int32_t hostAddRef(void* self) { return ++((Host*)self)->references; }
static int32_t hostRelease(void* self) { return --((Host*)self)->references; }
static int32_t hostReserved(void* self) {
    (void)self;
    return GMPI_OK;
}
static int32_t hostRequestSleep(void* self) {
    (void)self; /* this host drives every block anyway */
    return GMPI_OK;
}

/* Each MIDI Out message is one 8-byte MIDI 2.0 packet, most significant byte first. */
static int32_t hostOutputPinData(void* self, int32_t timestamp, int32_t pinId, int32_t size, const void* bytes) {
    Host* host = self;
    const unsigned char* b = bytes;
    int i;
    if (pinId != host->midiOut || size != 8) {
        return GMPI_OK;
    }
    printf("frame %6lld ", (long long)(host->blockStart + timestamp));
    for (i = 0; i < 8; ++i) {
        printf(" %02X", b[i]);
    }
    if ((b[1] >> 4) == 0x9 || (b[1] >> 4) == 0x8) {
        printf("  note-%s %3d velocity %5u", (b[1] >> 4) == 0x9 ? "on " : "off", b[2], (unsigned)(b[4] << 8 | b[5]));
    }
    printf("\n");
    ++host->outputs;
    return GMPI_OK;
}

/* The slots in order: IMpUnknown's three, then outputPinData, an unused slot, requestSleep. */
static const GmpiSlot hostTable[] = {(GmpiSlot)hostQueryInterface, (GmpiSlot)hostAddRef,   (GmpiSlot)hostRelease,
                                     (GmpiSlot)hostOutputPinData,  (GmpiSlot)hostReserved, (GmpiSlot)hostRequestSleep};

/* ---- Driving the plugin ---- */

/* A block's events, linked in timestamp order. */
typedef struct Events {
    GmpiHostEvent list[maxPins + 8];
    int count;
} Events;

static void add(Events* events, int32_t frame, int32_t type, int32_t pinId, const void* bytes, int32_t size) {
    GmpiHostEvent* event = &events->list[events->count];
    memset(event, 0, sizeof *event);
    event->timestamp = frame;
    event->type = type;
    event->pinId = pinId;
    event->size = size;
    memcpy(event->inlineData, bytes, (size_t)size); /* at most 8: inline */
    if (events->count > 0) {
        events->list[events->count - 1].next = event;
    }
    ++events->count;
}

/* A bool or enum value: four bytes, little-endian. */
static void addValue(Events* events, int32_t frame, int32_t pinId, int32_t value) {
    unsigned char little[4];
    little[0] = (unsigned char)value;
    little[1] = (unsigned char)(value >> 8);
    little[2] = (unsigned char)(value >> 16);
    little[3] = (unsigned char)(value >> 24);
    add(events, frame, GMPI_EVENT_PIN_VALUE, pinId, little, 4);
}

/* The module file's code and its document; 0 with a message when either is missing. */
static int loadModule(const char* path, Library* library, GmpiGetFactory* getFactory, Document* document) {
    char* xml;
    int parsed;
    *library = openLibrary(path);
    if (*library == NULL || (*getFactory = entryPoint(*library)) == NULL) {
        fprintf(stderr, "%s: not a module file\n", path);
        return 0;
    }
    xml = readDocument(*library, path);
    parsed = xml != NULL && parseDocument(xml, document);
    free(xml);
    if (!parsed) {
        fprintf(stderr, "%s: no readable description document\n", path);
        return 0;
    }
    return 1;
}

/* The document's plugin, created with the host attached, and its second view. */
static int createPlugin(GmpiGetFactory getFactory, const Document* document, Host* host, void** plugin, void** second) {
    uint16_t pluginId[maxText];
    void* factory = NULL;
    size_t i;
    /* The identifier is the document's id attribute, as UTF-16 (ASCII here). */
    for (i = 0; document->pluginId[i] != '\0'; ++i) {
        pluginId[i] = (uint16_t)(unsigned char)document->pluginId[i];
    }
    pluginId[i] = 0;
    if (getFactory(&factory) != GMPI_OK || SLOT(factory, GMPI_FACTORY_CREATE_INSTANCE,
                                                GmpiCreateInstance)(factory, pluginId, 0, host, plugin) != GMPI_OK) {
        fprintf(stderr, "the factory would not create \"%s\"\n", document->pluginId);
        return 0;
    }
    /* The create call attached the host: the plugin holds the services. */
    printf("created; the plugin holds %d reference(s) of the host\n", (int)host->references - 1);
    if (SLOT(*plugin, GMPI_SLOT_QUERY_INTERFACE, GmpiQueryInterface)(*plugin, &GMPI_IID_PLUGIN2, second) != GMPI_OK) {
        fprintf(stderr, "the plugin has no second view\n");
        return 0;
    }
    return 1;
}

/* The pins' defaults and a C major chord at frame 0, then the Clock over every step. */
static void playChord(void* second, const Document* document, Host* host) {
    static const unsigned char chord[3] = {60, 64, 67}; /* C E G */
    const int32_t clock = pinNamed(document, "Clock");
    const int32_t midiIn = pinNamed(document, "MIDI In");
    int64_t start;
    size_t i;
    for (start = 0; start < (int64_t)steps * stepFrames; start += blockFrames) {
        Events events;
        int64_t step = start / stepFrames * stepFrames;
        events.count = 0;
        if (start == 0) {
            int32_t id;
            for (id = 0; id < document->pinCount; ++id) {
                if (!document->pins[id].output && document->pins[id].defaultValue[0] != '\0') {
                    addValue(&events, 0, id, (int32_t)strtol(document->pins[id].defaultValue, NULL, 10));
                }
            }
            for (i = 0; i < 3; ++i) {
                const unsigned char noteOn[3] = {0x90, chord[i], 100}; /* MIDI 1.0, converted on arrival */
                add(&events, 0, GMPI_EVENT_MIDI, midiIn, noteOn, 3);
            }
        }
        /* The Clock: high at each step's start, low halfway through. */
        for (; step < start + blockFrames; step += stepFrames / 2) {
            if (step >= start) {
                addValue(&events, (int32_t)(step - start), clock, (step / (stepFrames / 2)) % 2 == 0);
            }
        }
        host->blockStart = start;
        SLOT(second, GMPI_PLUGIN2_PROCESS_BLOCK, GmpiProcessBlock)
        (second, blockFrames, events.count > 0 ? events.list : NULL);
    }
}

int main(int argc, char** argv) {
    Document document;
    Library library;
    GmpiGetFactory getFactory;
    void* plugin = NULL;
    void* second = NULL;
    Host host = {hostTable, 1, 0, -1, 0};
    int32_t pluginReferences;
    int failed;

    if (argc != 2) {
        fprintf(stderr, "usage: minimal_host MODULE_FILE\n");
        return 2;
    }
    if (!loadModule(argv[1], &library, &getFactory, &document)) {
        return 1;
    }
    host.midiOut = pinNamed(&document, "MIDI Out");
    printf("plugin \"%s\" (%s), %d pins\n", document.pluginId, document.pluginName, document.pinCount);
    if (!createPlugin(getFactory, &document, &host, &plugin, &second)) {
        return 1;
    }
    SLOT(second, GMPI_PLUGIN2_PREPARE, GmpiPrepare)(second);
    playChord(second, &document, &host);

    /* The view's reference first, then the creation's: the last destroys it. */
    SLOT(second, GMPI_SLOT_RELEASE, GmpiCount)(second);
    pluginReferences = SLOT(plugin, GMPI_SLOT_RELEASE, GmpiCount)(plugin);
    printf("%d outputs; released: plugin %d references, host %d (its own)\n", host.outputs, (int)pluginReferences,
           (int)host.references);
    failed = pluginReferences != 0 || host.references != 1;
    closeLibrary(library);
    return failed;
}
