// Compiled into every Windows module file, whose C++ runtime is linked in:
// that runtime keeps an emergency pool for exceptions (some 72 KB) that it
// never frees, so a host that loads and unloads the module, as one that
// rescans its modules does, would lose it at every unload. The runtime's
// own release, meant for memory checkers, gives it back at unload.
namespace __gnu_cxx {
void __freeres();
}

namespace {

struct ReleaseRuntimeAtUnload {
    ReleaseRuntimeAtUnload() = default;
    ReleaseRuntimeAtUnload(const ReleaseRuntimeAtUnload&) = delete;
    ReleaseRuntimeAtUnload& operator=(const ReleaseRuntimeAtUnload&) = delete;
    ~ReleaseRuntimeAtUnload() { __gnu_cxx::__freeres(); }
};

[[maybe_unused]] const ReleaseRuntimeAtUnload releaseAtUnload;

} // namespace
