#pragma once

// The system calls through which the file layer makes data durable, reached through this table
// so that tests can watch them and make them fail.

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace NativeCalls {

struct Table {
    BOOL(WINAPI *flushFileBuffers)(HANDLE file);
    BOOL(WINAPI *moveFileEx)(LPCWSTR from, LPCWSTR to, DWORD flags);
};
Table &table();

} // namespace NativeCalls
#else
namespace NativeCalls {

struct Table {
    int (*flushData)(int fd); // fdatasync, or fsync where that is missing
    int (*fsync)(int fd);
    int (*rename)(const char *from, const char *to);
};
Table &table();

} // namespace NativeCalls
#endif
