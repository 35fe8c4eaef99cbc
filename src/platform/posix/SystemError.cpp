#include "platform/SystemError.h"

#include <cstring>

#include "platform/File.h"

namespace svo::platform {

namespace {

thread_local int t_lastError = 0;

} // namespace

void RecordError(int error) {
    t_lastError = error;
}

int LastError() {
    return t_lastError;
}

std::string DescribeError(int error) {
    // strerror invents "Unknown error N" for numbers it does not know.
    if (error == 0 || strerrordesc_np(error) == nullptr) {
        return {};
    }
    return ErrorText(error);
}

} // namespace svo::platform
