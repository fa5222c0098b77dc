// The error code of a C library call that just failed.
#pragma once

#include <cerrno>

// errno, or EIO where the C runtime left it unset: not every runtime sets
// errno on every stream failure, and a message must still give a reason.
// Callers clear errno before the call.
inline int last_error()
{
    return errno != 0 ? errno : EIO;
}
