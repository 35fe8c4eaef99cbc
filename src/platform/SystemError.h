#pragma once

// The error of the last failed file operation of this thread. The engine
// describes a failure after progress updates and questions have run, which
// may change errno, so the operations keep their own error here at the
// moment they fail.

#include <string>

namespace svo::platform {

void RecordError(int error);
[[nodiscard]] int LastError();

// The system's text for an error number; empty for 0 and for numbers the
// system has no text for.
[[nodiscard]] std::string DescribeError(int error);

} // namespace svo::platform
