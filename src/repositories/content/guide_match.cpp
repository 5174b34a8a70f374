/*
 * Makes the keys under which playlist channels and guide channels meet, and the hash that
 * GuideKeySet stores in their place. The idKey() overloads must agree with each other, as must the
 * nameKey() ones, since a key made from UTF-16 is compared with one made from UTF-8.
 */
#include "repositories/content/guide_match.h"

#include <QString>

namespace GuideMatch {

QByteArray idKey(QByteArrayView id)
{
    bool ascii = true;
    for (char c : id) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (!ascii)
        return idKey(QStringView(QString::fromUtf8(id)));
    // For plain ASCII, lowering A to Z equals Unicode case folding, so both ways give the same
    // key.
    QByteArray key(id.data(), id.size());
    for (char &c : key) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return key;
}

QByteArray idKey(QStringView id)
{
    QByteArray key(id.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < id.size(); ++i) {
        const char16_t c = id[i].unicode();
        if (c >= 0x80)
            return id.toString().toCaseFolded().toUtf8();
        key[i] = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return key;
}

QByteArray nameKey(QStringView name)
{
    const QString folded = name.toString().toCaseFolded();
    QString kept;
    kept.reserve(folded.size());
    for (qsizetype i = 0; i < folded.size(); ++i) {
        const QChar c = folded[i];
        if (c.isHighSurrogate() && i + 1 < folded.size()) {
            const char32_t ucs4 = QChar::surrogateToUcs4(c, folded[i + 1]);
            if (QChar::isLetterOrNumber(ucs4)) {
                kept.append(c);
                kept.append(folded[i + 1]);
            }
            // Steps over the low half of the pair, which would otherwise be looked at as a
            // character of its own.
            ++i;
        } else if (c.isLetterOrNumber()) {
            kept.append(c);
        }
    }
    return kept.toUtf8();
}

QByteArray nameKey(QByteArrayView utf8Name)
{
    return nameKey(QStringView(QString::fromUtf8(utf8Name)));
}

} // namespace GuideMatch

quint64 GuideKeySet::hash(QByteArrayView key)
{
    // FNV-1a, then a final mix: fixed (the same in every run) and spread over all 64 bits.
    quint64 h = 14695981039346656037ull;
    for (char c : key) {
        h ^= quint8(c);
        h *= 1099511628211ull;
    }
    // Each of these steps can be undone, so the mix adds no collisions to those of the loop.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    return h;
}
