/* Preloaded into 32-bit wine processes run by qemu-i386.

   Wine reserves its address ranges with mmap(MAP_FIXED_NOREPLACE) and relies
   on the kernel's contract: the mapping lands exactly at the requested
   address, or the call fails with EEXIST. qemu-user 7.2 passes the flag on as
   a mere hint and may place the mapping elsewhere, which wine cannot recover
   from. This library restores the contract: a NOREPLACE mapping that did not
   land where it was asked to is unmapped again and reported as EEXIST.
   Every other call passes through unchanged. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stddef.h>
#include <sys/mman.h>
#include <sys/types.h>

#ifndef MAP_FIXED_NOREPLACE
#define MAP_FIXED_NOREPLACE 0x100000
#endif

typedef void *(*mmap_function)(void *, size_t, int, int, int, off_t);
typedef void *(*mmap64_function)(void *, size_t, int, int, int, off64_t);

static void *checked(void *wanted, void *got, size_t length, int flags)
{
    if ((flags & MAP_FIXED_NOREPLACE) && wanted != NULL && got != MAP_FAILED && got != wanted) {
        munmap(got, length);
        errno = EEXIST;
        return MAP_FAILED;
    }
    return got;
}

void *mmap(void *address, size_t length, int protection, int flags, int fd, off_t offset)
{
    static mmap_function real;
    if (real == NULL) {
        real = (mmap_function)dlsym(RTLD_NEXT, "mmap");
    }
    return checked(address, real(address, length, protection, flags, fd, offset), length, flags);
}

void *mmap64(void *address, size_t length, int protection, int flags, int fd, off64_t offset)
{
    static mmap64_function real;
    if (real == NULL) {
        real = (mmap64_function)dlsym(RTLD_NEXT, "mmap64");
    }
    return checked(address, real(address, length, protection, flags, fd, offset), length, flags);
}
