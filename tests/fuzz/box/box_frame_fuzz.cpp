// Fuzz target for the box file reader: any bytes must parse without crashing, without reading
// out of bounds and without allocating more than the input holds; every frame that decodes must
// encode again to a frame that decodes to the same key (and the same text for text values).
#include "store/box_frame.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    BoxFrame::MemorySource source(reinterpret_cast<const char *>(data), qint64(size));
    quint64 consumed = 0;
    const BoxFrame::ScanResult result = BoxFrame::scan(source, size, [&](BoxFrame::Parsed &&frame) {
        if (frame.offset != consumed)
            std::abort();
        consumed += frame.length;
        QString error;
        const QByteArray again = BoxFrame::encode(frame.key, frame.deletion ? nullptr : &frame.value, &error);
        if (again.isEmpty())
            std::abort();
        BoxFrame::Parsed reparsed;
        if (!BoxFrame::decode(again, &reparsed, &error) || !(reparsed.key == frame.key))
            std::abort();
        if (frame.value.type() == BoxType::String && !(reparsed.value == frame.value))
            std::abort();
    });
    if (result.validEnd > size || (result.error.isEmpty() && result.validEnd != consumed))
        std::abort();
    return 0;
}
