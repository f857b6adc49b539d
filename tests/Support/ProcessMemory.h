#pragma once
// What the process holds in memory, for the tests and benchmarks that run something for a long
// time and check that it does not keep more and more: the heap bytes handed out and not given back,
// and the resident set.
#include <cstddef>
#include <fstream>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's count of live allocations (GCC installs no header that declares it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace TestSupport {

// Bytes of heap allocations in use. glibc's figure is the used chunks of every arena plus the
// blocks mapped on their own (large arrays); AddressSanitizer replaces glibc's allocator (which
// then reports nothing of ours), so under it the sanitizer's own count of live allocations is the
// figure. The two differ in what a byte costs, not in whether something is kept.
inline std::size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The resident set of the process (the second field of /proc/self/statm, in pages); 0 where it
// cannot be read. Under AddressSanitizer it includes the shadow memory and the quarantine of freed
// blocks, which fills up over a long run without anything being kept.
inline std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    if (!(statm >> size >> resident)) {
        return 0;
    }
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

} // namespace TestSupport
