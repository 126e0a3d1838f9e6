#pragma once

#include <cstdint>

#include "module/host_interfaces.h"
#include "module/identifier_values.h"
#include "module/result_codes.h"

// The two interfaces a plugin asks of its host, on one object that outlives
// the plugins it serves: the reference count only counts, nothing is freed.
// Which host interfaces a host offers; the header lets it decline either.
struct HostOffer {
    bool services = true;
    bool aux = true;
};

class HostObject : public IMpHostServices, public IMpHostAux {
public:
    std::int32_t queryInterface(const gmpi::MpInterfaceId* iid, void** object) noexcept override {
        if (iid == nullptr || object == nullptr) {
            return gmpi::MP_FAIL;
        }
        if ((*iid == gmpi::MP_IID_HOST_SERVICES && offer.services) || *iid == gmpi::MP_IID_UNKNOWN) {
            *object = static_cast<IMpHostServices*>(this);
        } else if (*iid == gmpi::MP_IID_HOST_AUX && offer.aux) {
            *object = static_cast<IMpHostAux*>(this);
        } else {
            *object = nullptr;
            return gmpi::MP_NOSUPPORT;
        }
        addRef();
        return gmpi::MP_OK;
    }
    std::int32_t addRef() noexcept override { return ++references; }
    std::int32_t release() noexcept override { return --references; }
    std::int32_t reservedSlot4() noexcept override { return gmpi::MP_OK; }

    // What a plugin's attachHost is given.
    gmpi::IMpUnknown* unknown() { return static_cast<IMpHostServices*>(this); }

    int references = 0;
    HostOffer offer; // what queryInterface answers

protected:
    ~HostObject() = default;
};
