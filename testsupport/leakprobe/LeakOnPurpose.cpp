// Loses one block of its own and ends with 0: LeakSanitizer must turn that into a failing exit and a
// report that names LoseABlockOnPurpose (cmake/ExpectLeakReport.cmake).
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr size_t kLostBytes = 77;

// On a thread of its own, which has ended before the check: the only copies of the pointer were on that
// thread's stack and in its registers, which the check no longer reads. Lost on the main thread, a stale
// copy could stay in the stack the exit handlers reuse and keep the block reachable.
__attribute__((noinline)) void LoseABlockOnPurpose() {
    void* volatile block = std::malloc(kLostBytes);
    std::memset(block, 0x5a, kLostBytes);
}

} // namespace

int main() {
    std::thread(&LoseABlockOnPurpose).join();
    return 0;
}
