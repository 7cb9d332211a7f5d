// The 8086 engine's memory.
#include "x86/cpu/cpu.h"

namespace velkor::x86 {

Memory::Memory() : bytes_(kSize, 0) {}

} // namespace velkor::x86
