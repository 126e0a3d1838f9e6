#pragma once

#include <cstdint>

#include "module/interface_id.h"

namespace gmpi {

// Slots 0 to 2 of every interface but IoldSchoolInitialisation. Hosts call
// them by position: the order below is a binary contract.
class IMpUnknown {
public:
    // Writes the out pointer, the interface (one reference added) or null,
    // and answers MP_OK only with an interface. A null iid or out pointer
    // fails (MP_FAIL) and writes nothing.
    virtual std::int32_t queryInterface(const MpInterfaceId* iid, void** object) = 0;
    virtual std::int32_t addRef() = 0;
    virtual std::int32_t release() = 0;

protected:
    // Objects are destroyed by release(), never through an interface pointer.
    ~IMpUnknown() = default;
};

} // namespace gmpi
