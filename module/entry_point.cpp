/*
 * Answers through the factory's own queryInterface, so the pointer written is its unknown
 * interface; null is refused first.
 */
#include "module/entry_point.h"

#include "module/identifier_values.h"
#include "module/mp_factory.h"
#include "module/result_codes.h"

std::int32_t MP_GetFactory(void** factory) noexcept {
    if (factory == nullptr) {
        return gmpi::MP_FAIL;
    }
    return factoryInstance().queryInterface(&gmpi::MP_IID_UNKNOWN, factory);
}
