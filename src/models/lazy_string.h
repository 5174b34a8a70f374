#pragma once

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <new>

// Text of a record field that may still live in the source buffer it was parsed from.
// Provider lists hold hundreds of thousands of fields; building a QString for each one up front
// costs several times the memory and time of the text itself, so the parsers store a view
// (UTF-8 bytes, possibly with JSON escapes still in place) or a small integer, and the QString is
// built whenever it is asked for. Only the owning record keeps the source buffer alive (the list
// parsers allocate their records together with the text), so a view never leaves its record:
// copying or moving a LazyString always yields owned text.
// Nothing is cached: toString() builds a new QString on each call (cheap for short texts; cache
// it yourself when sorting or searching big lists).
// Threading: const members may be called from any thread.
class LazyString
{
public:
    LazyString() { new (&m_str) QString(); }
    LazyString(const QString &text) { new (&m_str) QString(text); }
    LazyString(QString &&text) { new (&m_str) QString(std::move(text)); }
    LazyString(QLatin1String text) { new (&m_str) QString(text); }
    LazyString(const char *utf8) { new (&m_str) QString(QString::fromUtf8(utf8)); }
    LazyString(const LazyString &other) { new (&m_str) QString(other.toString()); }
    LazyString(LazyString &&other) noexcept { new (&m_str) QString(other.toString()); }
    ~LazyString() { reset(); }
    LazyString &operator=(const LazyString &other);
    LazyString &operator=(LazyString &&other) noexcept;
    LazyString &operator=(const QString &text);
    LazyString &operator=(QString &&text);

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
    // Three words, like a QString. A QString's first word is its data pointer, which is null or
    // a real address, so the small tags below can never be mistaken for one.
    enum Tag : quintptr { Utf8View = 1, EscapedView = 2, Number = 3 };
    struct Raw {
        quintptr tag;
        const char *data;
        qint64 size; // or the number
    };
    union {
        QString m_str;
        Raw m_raw;
    };

    quintptr tag() const;
    bool owned() const { return tag() > Number; }
    bool isView() const { const quintptr t = tag(); return t == Utf8View || t == EscapedView; }
    void reset();
};

// Decodes the inside of a JSON string literal (no surrounding quotes). Invalid escapes are dropped.
QString decodeJsonStringBody(const char *data, qsizetype size);
