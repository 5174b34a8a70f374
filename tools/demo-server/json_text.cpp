/*
 * Writes JSON straight into byte arrays. The typed setters of Object all end in raw(), which
 * places the comma and the key, so calls can be chained and done() only adds the braces.
 */
#include "json_text.h"

namespace jsontext {

QByteArray quote(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

Object &Object::raw(const char *key, const QByteArray &json)
{
    if (!m_body.isEmpty())
        m_body += ',';
    // Neither key nor json is escaped here, so json must already be valid JSON.
    m_body += '"';
    m_body += key;
    m_body += "\":";
    m_body += json;
    return *this;
}

Object &Object::mixed(const char *key, qint64 value, bool asString)
{
    return asString ? raw(key, '"' + QByteArray::number(value) + '"') : num(key, value);
}

} // namespace jsontext
