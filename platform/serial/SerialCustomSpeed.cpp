// The kernel's free-rate interface (termios2 with BOTHER) for rates that have no termios constant.
// Its header defines its own termios structures, so this file includes nothing of the C library's.
#include <asm/ioctls.h>
#include <asm/termbits.h>

#include <cstdint>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace platform {

bool SetCustomLineSpeed(int fd, uint32_t baud) {
    struct termios2 t {};
    if (baud == 0 || ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~tcflag_t(CBAUD);
    t.c_cflag |= BOTHER;
    t.c_cflag &= ~tcflag_t(CIBAUD);
    t.c_cflag |= tcflag_t(BOTHER) << IBSHIFT;
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &t) == 0;
}

} // namespace platform
