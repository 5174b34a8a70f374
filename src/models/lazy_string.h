#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringView>

// Text of a record field that may still live in the source buffer it was parsed from.
// Provider lists hold hundreds of thousands of records of about a dozen fields each; a QString
// per field costs several times the memory and time of the text itself, so the parsers store a
// view (UTF-8 bytes, possibly with JSON escapes still in place) or a small integer, and the
// QString is built whenever it is asked for. Only the owning record keeps the source buffer
// alive (the list parsers allocate their records together with the text), so a view never
// leaves its record: copying or moving a view yields owned text.
//
// One word per field: a tag in the top three bits, and a view's pointer and length, a number, or
// an owned QString's shared data (its header pointer and length; a QString that does not fit
// that form is kept in a box of its own) below it. Field count times records is what the big
// lists pay for, so the word is worth its packing.
// Nothing is cached: toString() builds a new QString on each call for views and numbers (cheap
// for short texts; cache it yourself when sorting or searching big lists); owned text is shared.
// Threading: const members may be called from any thread.
class LazyString
{
public:
    LazyString() = default;
    LazyString(const QString &text) { adopt(text); }
    LazyString(QLatin1String text) { adopt(QString(text)); }
    LazyString(const char *utf8) { adopt(QString::fromUtf8(utf8)); }
    LazyString(const LazyString &other) { copyFrom(other); }
    LazyString(LazyString &&other) noexcept { copyFrom(other); }
    ~LazyString() { reset(); }
    LazyString &operator=(const LazyString &other);
    LazyString &operator=(LazyString &&other) noexcept;
    LazyString &operator=(const QString &text);

    // Parser side: the bytes must stay valid for the life of the record that holds this field.
    // jsonEscaped marks text that still holds JSON backslash escapes.
    void setUtf8View(const char *data, qsizetype size, bool jsonEscaped = false);
    void setNumber(qint64 number);

    QString toString() const;
    operator QString() const { return toString(); }
    QByteArray toUtf8() const;

    bool isEmpty() const;
    bool contains(QStringView needle, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;
    int compare(const LazyString &other, Qt::CaseSensitivity cs = Qt::CaseSensitive) const;

    bool operator==(const LazyString &other) const;
    bool operator==(const QString &other) const;
    bool operator==(QLatin1String other) const;
    bool operator==(const char *utf8) const;

private:
    enum Tag : quint64 {
        Shared = 0,      // an owned QString's data; the word 0 is the null text
        Utf8View = 1,
        EscapedView = 2,
        Number = 3,
        Raw = 4,         // a QString without a header: a literal or raw data, as a QString copy shares it
        Boxed = 5,       // any other QString, on the heap
    };
    static constexpr int kTagShift = 61;
    static constexpr quint64 kPayload = (quint64(1) << kTagShift) - 1;

    Tag tag() const { return Tag(m_word >> kTagShift); }
    quint64 payload() const { return m_word & kPayload; }
    // The text as a QStringView when it is held as UTF-16 (owned or raw), else an empty view and false.
    bool utf16(QStringView &out) const;
    void adopt(const QString &text);
    void copyFrom(const LazyString &other);
    void reset();

    quint64 m_word = 0;
};

// Decodes the inside of a JSON string literal (no surrounding quotes). Invalid escapes are dropped.
QString decodeJsonStringBody(const char *data, qsizetype size);
