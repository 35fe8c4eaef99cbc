// A stand-in for the extension module whose entry points fail as a test
// needs: built once per failure (see CMakeLists.txt).
#include <cstdint>

extern "C" {
std::uint32_t DllRegisterServer();
std::uint32_t DllUnregisterServer();

#ifdef STANDIN_REGISTER_RESULT
__attribute__((visibility("default"))) std::uint32_t DllRegisterServer() {
    return STANDIN_REGISTER_RESULT;
}
#endif
#ifdef STANDIN_UNREGISTER_RESULT
__attribute__((visibility("default"))) std::uint32_t DllUnregisterServer() {
    return STANDIN_UNREGISTER_RESULT;
}
#endif
}
