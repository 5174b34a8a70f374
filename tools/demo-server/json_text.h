#pragma once

#include <QByteArray>
#include <QString>

// Hand-written JSON for the big generated lists: several times faster than building
// QJsonDocuments of 100,000 objects, and it lets a value be sent as a number or as a string.
namespace jsontext {

QByteArray quote(const QString &text);
inline QByteArray quote(const char *text) { return quote(QString::fromUtf8(text)); }

// Appends "key":value pieces to an object being built; the caller adds the braces.
class Object
{
public:
    Object &raw(const char *key, const QByteArray &json);
    Object &str(const char *key, const QString &value) { return raw(key, quote(value)); }
    Object &num(const char *key, qint64 value) { return raw(key, QByteArray::number(value)); }
    Object &real(const char *key, double value) { return raw(key, QByteArray::number(value, 'f', 1)); }
    // The same number either as a JSON number or as a string, the way real panels mix them.
    Object &mixed(const char *key, qint64 value, bool asString);
    QByteArray done() const { return '{' + m_body + '}'; }

private:
    QByteArray m_body;
};

} // namespace jsontext
