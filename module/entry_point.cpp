#include "module/entry_point.h"

#include "module/interface_ids.h"
#include "module/mp_factory.h"

std::int32_t MP_GetFactory(void** factory) noexcept {
    return factoryInstance().queryInterface(gmpi::MP_IID_UNKNOWN, factory);
}
