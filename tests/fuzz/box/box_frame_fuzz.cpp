// Fuzz target for the box file reader: any bytes must parse without crashing, without reading
// out of bounds and without allocating more than the input holds; every frame that decodes must
// encode again to a frame that decodes to the same key (and the same text for text values).
#include "store/box_frame.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Outcome {
    BoxFrame::ScanResult result;
    QList<BoxFrame::Parsed> frames;
};

Outcome scanWith(const uint8_t *data, size_t size, qsizetype chunk)
{
    Outcome out;
    BoxFrame::MemorySource source(reinterpret_cast<const char *>(data), qint64(size));
    out.result = BoxFrame::scan(source, size, [&](BoxFrame::Parsed &&frame) { out.frames.append(frame); }, chunk);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The default read buffer and the smallest one take different paths (frames bigger than the
    // buffer are read separately); both must see the same frames.
    const Outcome small = scanWith(data, size, 0);
    const Outcome normal = scanWith(data, size, 1 << 20);
    if (small.result.validEnd != normal.result.validEnd || small.result.error != normal.result.error
        || small.frames.size() != normal.frames.size())
        std::abort();
    for (qsizetype i = 0; i < small.frames.size(); ++i) {
        if (!(small.frames[i].key == normal.frames[i].key) || !(small.frames[i].value == normal.frames[i].value)
            || small.frames[i].length != normal.frames[i].length)
            std::abort();
    }

    quint64 consumed = 0;
    const BoxFrame::ScanResult &result = normal.result;
    for (const BoxFrame::Parsed &frame : normal.frames) {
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
    }
    if (result.validEnd > size || (result.error.isEmpty() && result.validEnd != consumed))
        std::abort();
    return 0;
}
