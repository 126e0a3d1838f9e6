#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "module/host_interfaces.h"

// A host that keeps every output of a plugin. It offers IMpHostServices and
// IMpHostAux (or only what a test asks for) as two objects, so that the
// references a plugin holds on each can be counted apart.
class RecordingHost {
public:
    struct Output {
        std::int32_t timestamp;
        std::int32_t pinId;
        std::int32_t size;
        std::array<std::uint8_t, 64> bytes; // the first 64 of them

        std::vector<std::uint8_t> data() const;
    };

    RecordingHost();
    RecordingHost(const RecordingHost&) = delete;
    RecordingHost& operator=(const RecordingHost&) = delete;

    // What a plugin's attachHost is given.
    gmpi::IMpUnknown* unknown() { return &services; }

    int servicesReferences() const { return services.references; }
    int auxReferences() const { return aux.references; }

    bool offerServices = true;
    bool offerAux = true;
    // A faulty host: every query fails, yet writes an interface pointer
    // without adding a reference.
    bool failWithPointer = false;
    int queries = 0;

    std::vector<Output> outputs; // capacity reserved: recording allocates nothing
    int sleepRequests = 0;

private:
    std::int32_t query(const gmpi::MpInterfaceId* iid, void** object);

    class Services final : public IMpHostServices {
    public:
        explicit Services(RecordingHost& host) : host(host) {}
        std::int32_t queryInterface(const gmpi::MpInterfaceId* iid, void** object) override;
        std::int32_t addRef() override { return ++references; }
        std::int32_t release() override { return --references; }
        std::int32_t outputPinData(std::int32_t timestamp, std::int32_t pinId, std::int32_t size,
                                   const void* bytes) override;
        std::int32_t reservedSlot4() override { return 0; }
        std::int32_t requestSleep() override;

        RecordingHost& host;
        int references = 0;
    };

    class Aux final : public IMpHostAux {
    public:
        explicit Aux(RecordingHost& host) : host(host) {}
        std::int32_t queryInterface(const gmpi::MpInterfaceId* iid, void** object) override;
        std::int32_t addRef() override { return ++references; }
        std::int32_t release() override { return --references; }

        RecordingHost& host;
        int references = 0;
    };

    Services services{*this};
    Aux aux{*this};
};
