// Build information, set when the program is built.
#pragma once

namespace version {

extern const char* const Version;
extern const char* const BuildDate;  // RFC 3339, UTC, to the second
extern const char* const Commit;

}  // namespace version
