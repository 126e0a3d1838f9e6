#pragma once

#include <cstdint>

#include "module/host_interfaces.h"
#include "module/interface_ids.h"

// The two interfaces a plugin asks of its host, on one object that outlives
// the plugins it serves: the reference count only counts, nothing is freed.
class HostObject : public IMpHostServices, public IMpHostAux {
public:
    std::int32_t queryInterface(const gmpi::MpInterfaceId* iid, void** object) override {
        if (iid == nullptr || object == nullptr) {
            return -1;
        }
        if (*iid == gmpi::MP_IID_HOST_SERVICES || *iid == gmpi::MP_IID_UNKNOWN) {
            *object = static_cast<IMpHostServices*>(this);
        } else if (*iid == gmpi::MP_IID_HOST_AUX) {
            *object = static_cast<IMpHostAux*>(this);
        } else {
            *object = nullptr;
            return -2;
        }
        addRef();
        return 0;
    }
    std::int32_t addRef() override { return ++references; }
    std::int32_t release() override { return --references; }
    std::int32_t reservedSlot4() override { return 0; }

    // What a plugin's attachHost is given.
    gmpi::IMpUnknown* unknown() { return static_cast<IMpHostServices*>(this); }

    int references = 0;

protected:
    ~HostObject() = default;
};
