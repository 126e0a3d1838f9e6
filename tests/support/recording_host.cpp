/*
 * Answers a plugin's interface queries and keeps what it sends, for a test to look at afterwards.
 * Both inner objects forward queryInterface to one shared query, so either can be asked for either
 * interface, while each counts its own references. Output data is copied into fixed 64-byte
 * records; sleep requests are just counted.
 */
#include "tests/support/recording_host.h"

#include <algorithm>
#include <cstring>

#include "module/identifier_values.h"
#include "module/result_codes.h"

RecordingHost::RecordingHost() { outputs.reserve(1 << 16); }

std::vector<std::uint8_t> RecordingHost::Output::data() const {
    // size is stored as the plugin gave it, so the range is limited here too: -1 gives no bytes,
    // and 100 gives the 64 that were kept.
    const auto count = static_cast<std::size_t>(std::clamp(size, 0, 64));
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count)};
}

std::int32_t RecordingHost::query(const gmpi::MpInterfaceId* id, void** object) {
    ++queries;
    if (id == nullptr || object == nullptr) {
        return gmpi::MP_FAIL;
    }
    const gmpi::MpInterfaceId& iid = *id;
    *object = nullptr;
    // No addRef goes with the pointer, so a plugin that releases it after the failure takes that
    // object's count from 0 to -1.
    if (failWithPointer) {
        *object = iid == gmpi::MP_IID_HOST_AUX ? static_cast<void*>(static_cast<IMpHostAux*>(&aux))
                                               : static_cast<void*>(static_cast<IMpHostServices*>(&services));
        return gmpi::MP_FAIL;
    }
    // The unknown interface leads to services whichever object was asked, so it too is refused
    // once offerServices is off.
    if ((iid == gmpi::MP_IID_HOST_SERVICES || iid == gmpi::MP_IID_UNKNOWN) && offerServices) {
        *object = static_cast<IMpHostServices*>(&services);
        services.addRef();
        return gmpi::MP_OK;
    }
    if (iid == gmpi::MP_IID_HOST_AUX && offerAux) {
        *object = static_cast<IMpHostAux*>(&aux);
        aux.addRef();
        return gmpi::MP_OK;
    }
    return gmpi::MP_NOSUPPORT;
}

std::int32_t RecordingHost::Services::queryInterface(const gmpi::MpInterfaceId* iid, void** object) {
    return host.query(iid, object);
}

std::int32_t RecordingHost::Aux::queryInterface(const gmpi::MpInterfaceId* iid, void** object) {
    return host.query(iid, object);
}

std::int32_t RecordingHost::Services::outputPinData(std::int32_t timestamp, std::int32_t pinId, std::int32_t size,
                                                    const void* bytes) {
    Output output{timestamp, pinId, size, {}};
    std::memcpy(output.bytes.data(), bytes, static_cast<std::size_t>(std::clamp(size, 0, 64)));
    host.outputs.push_back(output);
    return gmpi::MP_OK;
}

std::int32_t RecordingHost::Services::requestSleep() {
    ++host.sleepRequests;
    return gmpi::MP_OK;
}
