#pragma once

#include <QtGlobal>

// The standard CRC-32 (IEEE 802.3, reflected 0xEDB88320), zlib-compatible: update(0, data)
// gives the checksum of data, and update(update(0, a), b) the checksum of a followed by b.
// Long inputs use carry-less multiplication when the processor has it (the store checksums
// every byte it reads or writes, and zlib's table method is the slowest step for big values).
namespace BoxCrc {

quint32 update(quint32 crc, const char *data, qsizetype size);

} // namespace BoxCrc
