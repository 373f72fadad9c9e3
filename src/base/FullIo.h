#pragma once

#include <cstddef>
#include <sys/types.h>

// read(2) and write(2) that carry on after a signal and after a short transfer.
namespace FullIo {

// Reads until size bytes are in or the file ends. Returns the bytes read (fewer than size
// only at the end of the file), or -1 with errno set.
ssize_t readFully(int fd, void* buffer, std::size_t size);

// Writes all size bytes. Returns 0, or the error number (ENOSPC when nothing more could be
// written).
int writeFully(int fd, const void* data, std::size_t size);

} // namespace FullIo
