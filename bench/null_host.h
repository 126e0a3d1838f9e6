#pragma once

#include <cstdint>
#include <cstring>

#include "framework/host_interfaces.h"
#include "module/interface_ids.h"

// A host that folds every output into a checksum and does nothing else.
class NullHost final : public IMpHostServices, public IMpHostAux {
public:
    std::int32_t queryInterface(const gmpi::MpInterfaceId& iid, void** object) override {
        if (iid == gmpi::MP_IID_HOST_SERVICES) {
            *object = static_cast<IMpHostServices*>(this);
            return 0;
        }
        if (iid == gmpi::MP_IID_HOST_AUX) {
            *object = static_cast<IMpHostAux*>(this);
            return 0;
        }
        *object = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    std::int32_t outputPinData(std::int32_t timestamp, std::int32_t pinId, std::int32_t size, const void* bytes) override {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes, size < 8 ? static_cast<std::size_t>(size) : 8);
        checksum = checksum * 31 + word + static_cast<std::uint64_t>(timestamp + pinId);
        ++outputs;
        return 0;
    }
    std::int32_t reservedSlot4() override { return 0; }
    std::int32_t requestSleep() override {
        ++sleeps;
        return 0;
    }

    gmpi::IMpUnknown* unknown() { return static_cast<IMpHostServices*>(this); }

    std::uint64_t checksum = 0;
    std::uint64_t outputs = 0;
    std::uint64_t sleeps = 0;
};
