/*
 * Packs a text field into one 64-bit word, a three-bit tag above a 61-bit payload, and unpacks it
 * on demand. Text enters through adopt(), setUtf8View() or setNumber(), which choose the form and
 * fall back to an owned string when the value does not fit. Only the Shared and Boxed forms own
 * something, a counted reference or a heap QString, and reset() gives it back. Assignments build
 * the new word before releasing the old one. Readers switch on the tag, and comparisons avoid
 * building strings where the forms allow it.
 */
#include "models/lazy_string.h"

#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Writes out only when four hex digits are present before end, so a failed read leaves it
// untouched: "00e9" gives 233.
bool readHex4(const char *p, const char *end, char16_t &out)
{
    if (end - p < 4)
        return false;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const int h = hexValue(p[i]);
        if (h < 0)
            return false;
        v = v * 16 + h;
    }
    out = char16_t(v);
    return true;
}

} // namespace

QString decodeJsonStringBody(const char *data, qsizetype size)
{
    const char *p = data;
    const char *end = data + size;
    QByteArray plain;
    plain.reserve(size);
    QString result;
    // Escapes are rare: collect UTF-8 runs and flush them when a \u escape needs a QChar.
    auto flush = [&] {
        if (!plain.isEmpty()) {
            result += QString::fromUtf8(plain);
            plain.clear();
        }
    };
    while (p < end) {
        const char c = *p++;
        if (c != '\\') {
            plain += c;
            continue;
        }
        // A lone backslash at the very end has nothing to escape and is dropped.
        if (p >= end)
            break;
        const char e = *p++;
        switch (e) {
        case '"': plain += '"'; break;
        case '\\': plain += '\\'; break;
        case '/': plain += '/'; break;
        case 'b': plain += '\b'; break;
        case 'f': plain += '\f'; break;
        case 'n': plain += '\n'; break;
        case 'r': plain += '\r'; break;
        case 't': plain += '\t'; break;
        case 'u': {
            char16_t unit = 0;
            if (!readHex4(p, end, unit))
                break;
            p += 4;
            flush();
            if (QChar::isHighSurrogate(unit) && end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                char16_t low = 0;
                // The position moves only when the second escape is a low surrogate; otherwise
                // that escape is decoded by itself on the next turn.
                if (readHex4(p + 2, end, low) && QChar::isLowSurrogate(low)) {
                    p += 6;
                    result += QChar(unit);
                    result += QChar(low);
                    break;
                }
            }
            // Half a pair is not a valid character, so it is replaced by U+FFFD.
            if (QChar::isSurrogate(unit))
                result += QChar(QChar::ReplacementCharacter);
            else
                result += QChar(unit);
            break;
        }
        default:
            break;
        }
    }
    flush();
    return result;
}

static_assert(sizeof(void *) == 8, "LazyString packs 64-bit pointers");
static_assert(sizeof(LazyString) == 8, "one word per field");

namespace {

using Data = QTypedArrayData<char16_t>;

constexpr int kPointerBits = 47; // user-space addresses of the x86-64 and ARM64 systems we run on
constexpr quint64 kPointerMask = (quint64(1) << kPointerBits) - 1;
// 61 - 47 leaves 14 bits, so a view or raw text can be at most 16383 units long: bytes for the
// views, UTF-16 units for raw text.
constexpr int kViewLengthBits = 61 - kPointerBits;
constexpr qsizetype kMaxViewLength = (qsizetype(1) << kViewLengthBits) - 1;
// Shared: the header pointer without its three always-zero low bits, then the length.
constexpr int kHeaderBits = kPointerBits - 3;
constexpr quint64 kHeaderMask = (quint64(1) << kHeaderBits) - 1;
// Dropping the pointer's low bits leaves 61 - 44 = 17 bits, so shared text can hold up to 131071
// UTF-16 units.
constexpr int kSharedLengthBits = 61 - kHeaderBits;
constexpr qsizetype kMaxSharedLength = (qsizetype(1) << kSharedLengthBits) - 1;
// A 61-bit two's complement payload covers -2^60 up to 2^60 - 1.
constexpr qint64 kNumberLimit = qint64(1) << 60;

// Finds where the characters start behind the header. Shared words store only the header address,
// so adopt() accepts that form only when the text begins exactly here.
char16_t *dataStart(Data *d)
{
    return Data::dataStart(d, alignof(Data::AlignmentDummy));
}

// The leak checker follows whole pointers only: text held through a packed word would look lost
// while its field still holds it. Its references are counted like any QString's.
void keptInPackedWord([[maybe_unused]] const void *p)
{
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(p);
#endif
}

bool fitsPointer(const void *p)
{
    return (quintptr(p) & ~kPointerMask) == 0;
}

} // namespace

// Lends the characters without copying or counting a reference, so the view is valid only while
// this field keeps its text.
bool LazyString::utf16(QStringView &out) const
{
    switch (tag()) {
    case Shared: {
        const quint64 p = payload();
        if (p == 0) {
            out = QStringView();
            return true;
        }
        Data *d = reinterpret_cast<Data *>((p & kHeaderMask) << 3);
        out = QStringView(dataStart(d), qsizetype(p >> kHeaderBits));
        return true;
    }
    case Raw: {
        const quint64 p = payload();
        out = QStringView(reinterpret_cast<const char16_t *>(p & kPointerMask), qsizetype(p >> kPointerBits));
        return true;
    }
    case Boxed:
        out = *reinterpret_cast<const QString *>(payload() << 3);
        return true;
    default:
        return false;
    }
}

// Overwrites the word without releasing what it held, so it may run only on a field that owns
// nothing, as in the constructors. It tries the one-word forms first and boxes the rest.
void LazyString::adopt(const QString &text)
{
    const QString::DataPointer &dp = text.data_ptr();
    Data *d = const_cast<QString::DataPointer &>(dp).d_ptr();
    const char16_t *ptr = dp.data();
    const qsizetype size = dp.size;
    // No header means a null string or characters that Qt does not own, such as a literal. Only
    // the address of the latter is kept, so those characters must outlive the field.
    if (!d) {
        if (!ptr) {
            m_word = 0;
            return;
        }
        if (fitsPointer(ptr) && size <= kMaxViewLength) {
            m_word = (quint64(Raw) << kTagShift) | (quint64(size) << kPointerBits) | quint64(quintptr(ptr));
            return;
        }
    } else if (ptr == dataStart(d) && fitsPointer(d) && size <= kMaxSharedLength) {
        // This reference belongs to the field and is the one reset() gives back. A header at
        // 0x1000 with 5 characters is stored as 0x200 with 5 above bit 44.
        d->ref();
        keptInPackedWord(d);
        m_word = (quint64(Shared) << kTagShift) | (quint64(size) << kHeaderBits) | (quint64(quintptr(d)) >> 3);
        return;
    }
    // Text that starts away from its header's data start, or is too long for the length bits, ends
    // up here; the heap QString keeps its own pointer and size.
    auto *box = new QString(text);
    keptInPackedWord(box);
    m_word = (quint64(Boxed) << kTagShift) | (quint64(quintptr(box)) >> 3);
}

// Like adopt(), this expects a field that owns nothing. Views are decoded into owned text because
// their bytes live only as long as the source record.
void LazyString::copyFrom(const LazyString &other)
{
    switch (other.tag()) {
    case Utf8View:
    case EscapedView:
        adopt(other.toString());
        return;
    case Shared:
        if (other.m_word != 0) {
            Data *d = reinterpret_cast<Data *>((other.payload() & kHeaderMask) << 3);
            d->ref();
        }
        m_word = other.m_word;
        return;
    case Boxed:
        adopt(*reinterpret_cast<const QString *>(other.payload() << 3));
        return;
    default: // numbers and raw text hold nothing of their own
        m_word = other.m_word;
        return;
    }
}

// Leaves the null text behind. For shared text, a temporary QString takes over the field's
// reference without adding one, and its destructor drops it.
void LazyString::reset()
{
    const quint64 word = m_word;
    m_word = 0;
    if (word == 0)
        return;
    const quint64 p = word & kPayload;
    switch (Tag(word >> kTagShift)) {
    case Shared: {
        Data *d = reinterpret_cast<Data *>((p & kHeaderMask) << 3);
        // Qt's own release: the last reference frees the data.
        QString released(QString::DataPointer(d, dataStart(d), qsizetype(p >> kHeaderBits)));
        return;
    }
    case Boxed:
        delete reinterpret_cast<QString *>(p << 3);
        return;
    default:
        return;
    }
}

LazyString &LazyString::operator=(const LazyString &other)
{
    // Without this test, assigning a view to itself would needlessly decode it into owned text.
    if (this != &other) {
        LazyString copy(other);
        reset();
        m_word = copy.m_word;
        // The reference or box now belongs to this field; clearing the copy keeps its destructor
        // from releasing it a second time.
        copy.m_word = 0;
    }
    return *this;
}

LazyString &LazyString::operator=(LazyString &&other) noexcept
{
    // A move is a full copy, since a view must not leave its record; the source keeps its value.
    return *this = static_cast<const LazyString &>(other);
}

LazyString &LazyString::operator=(const QString &text)
{
    LazyString copy(text);
    reset();
    m_word = copy.m_word;
    copy.m_word = 0;
    return *this;
}

void LazyString::setUtf8View(const char *data, qsizetype size, bool jsonEscaped)
{
    // Text of more than 16383 bytes, or at an address above 47 bits, is decoded right away and no
    // longer depends on the buffer.
    if (fitsPointer(data) && size <= kMaxViewLength) {
        reset();
        m_word = (quint64(jsonEscaped ? EscapedView : Utf8View) << kTagShift) | (quint64(size) << kPointerBits)
            | quint64(quintptr(data));
        return;
    }
    *this = jsonEscaped ? decodeJsonStringBody(data, size) : QString::fromUtf8(data, size);
}

void LazyString::setNumber(qint64 number)
{
    if (number < -kNumberLimit || number >= kNumberLimit) {
        *this = QString::number(number);
        return;
    }
    reset();
    // The mask removes the upper sign bits, which would otherwise overwrite the tag. -1 is stored
    // as 61 one bits, and toString() shifts them up and back down by three to get -1 again.
    m_word = (quint64(Number) << kTagShift) | (quint64(number) & kPayload);
}

QString LazyString::toString() const
{
    const quint64 p = payload();
    switch (tag()) {
    case Utf8View:
        return QString::fromUtf8(reinterpret_cast<const char *>(p & kPointerMask), qsizetype(p >> kPointerBits));
    case EscapedView:
        return decodeJsonStringBody(reinterpret_cast<const char *>(p & kPointerMask), qsizetype(p >> kPointerBits));
    case Number:
        // the payload's top bit is the sign
        return QString::number(qint64(p << 3) >> 3);
    case Shared: {
        if (p == 0)
            return QString();
        Data *d = reinterpret_cast<Data *>((p & kHeaderMask) << 3);
        // The returned QString needs a reference of its own, because building it from a data
        // pointer does not add one.
        d->ref();
        return QString(QString::DataPointer(d, dataStart(d), qsizetype(p >> kHeaderBits)));
    }
    case Raw:
        return QString(QString::DataPointer::fromRawData(
            reinterpret_cast<const char16_t *>(p & kPointerMask), qsizetype(p >> kPointerBits)));
    case Boxed:
        return *reinterpret_cast<const QString *>(p << 3);
    }
    return QString();
}

QByteArray LazyString::toUtf8() const
{
    // Plain views already hold UTF-8, so their bytes are copied without a detour through UTF-16.
    if (tag() == Utf8View) {
        const quint64 p = payload();
        return QByteArray(reinterpret_cast<const char *>(p & kPointerMask), qsizetype(p >> kPointerBits));
    }
    return toString().toUtf8();
}

bool LazyString::isEmpty() const
{
    switch (tag()) {
    case Number:
        // Zero is a number too and prints as "0", so this form is never empty.
        return false;
    case Boxed:
        return reinterpret_cast<const QString *>(payload() << 3)->isEmpty();
    case Shared:
        return (payload() >> kHeaderBits) == 0;
    default: // views and raw text
        return (payload() >> kPointerBits) == 0;
    }
}

bool LazyString::contains(QStringView needle, Qt::CaseSensitivity cs) const
{
    QStringView text;
    if (utf16(text))
        return text.contains(needle, cs);
    return toString().contains(needle, cs);
}

int LazyString::compare(const LazyString &other, Qt::CaseSensitivity cs) const
{
    // Both sides are turned into QStrings, so numbers compare as text: 10 sorts before 9.
    return toString().compare(other.toString(), cs);
}

bool LazyString::operator==(const LazyString &other) const
{
    const Tag a = tag();
    const Tag b = other.tag();
    // Plain views compare byte by byte, and numbers by their whole word. Escaped views are left
    // out because one text can be escaped in several ways, such as "/" and "\/".
    if (a == b && (a == Utf8View || a == Number)) {
        if (a == Number)
            return m_word == other.m_word;
        const quint64 p = payload();
        const quint64 q = other.payload();
        const qsizetype n = qsizetype(p >> kPointerBits);
        return n == qsizetype(q >> kPointerBits)
            && std::memcmp(reinterpret_cast<const char *>(p & kPointerMask),
                   reinterpret_cast<const char *>(q & kPointerMask), size_t(n))
            == 0;
    }
    QStringView x, y;
    if (utf16(x) && other.utf16(y))
        return x == y;
    // Mixed forms meet as text, so the number 42 equals the string "42".
    return toString() == other.toString();
}

bool LazyString::operator==(const QString &other) const
{
    QStringView text;
    if (utf16(text))
        return text == QStringView(other);
    return toString() == other;
}

bool LazyString::operator==(QLatin1String other) const
{
    QStringView text;
    if (utf16(text))
        return text == other;
    return toString() == other;
}

bool LazyString::operator==(const char *utf8) const
{
    // The argument must be a non-null, zero-terminated string, as strlen() reads it.
    const qsizetype n = qsizetype(std::strlen(utf8));
    if (tag() == Utf8View) {
        const quint64 p = payload();
        return qsizetype(p >> kPointerBits) == n
            && std::memcmp(reinterpret_cast<const char *>(p & kPointerMask), utf8, size_t(n)) == 0;
    }
    return toString() == QString::fromUtf8(utf8, n);
}
