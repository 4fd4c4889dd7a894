// The process-wide millisecond clock (with pause and adjustment), the local
// date-and-time text and sleeping.
#pragma once

#include <cstdint>

int32_t SYS_TimerReset();
int32_t SYS_TimerGet();
int32_t SYS_TimerSetAdjust(int32_t ms);
int32_t SYS_TimerPause();
// A new tracked text "%d%02d%02d %02d%02d%02d"; the caller releases it.
char* SYS_TimeString();
void SYS_Sleep(uint32_t ms);

namespace base {
// Formats the local time stamp into caller storage (at least 32 bytes), so
// the log never allocates.
void timeStamp(char* out, int size);
}  // namespace base
