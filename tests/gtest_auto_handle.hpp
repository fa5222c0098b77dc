// Built into GoogleTest for Windows test programs, which are built without
// GoogleTest's thread support (see tests/CMakeLists.txt). GoogleTest's death
// test code for Windows still owns its handles through AutoHandle, which it
// declares only with thread support; this is that class, with the same
// behaviour: it closes the handle it holds when reset or destroyed.
#pragma once

#include <windows.h>

namespace testing {
namespace internal {

class AutoHandle {
public:
    typedef void* Handle;
    AutoHandle() : handle_(INVALID_HANDLE_VALUE) {}
    explicit AutoHandle(Handle handle) : handle_(handle) {}
    ~AutoHandle() { Reset(); }
    AutoHandle(const AutoHandle&) = delete;
    AutoHandle& operator=(const AutoHandle&) = delete;

    Handle Get() const { return handle_; }
    void Reset() { Reset(INVALID_HANDLE_VALUE); }
    void Reset(Handle handle)
    {
        if (handle_ != handle && IsCloseable()) {
            ::CloseHandle(handle_);
        }
        handle_ = handle;
    }

private:
    bool IsCloseable() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    Handle handle_;
};

} // namespace internal
} // namespace testing
