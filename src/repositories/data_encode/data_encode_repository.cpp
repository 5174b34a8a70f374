#include "repositories/data_encode/data_encode_repository.h"

#include "shared/config/app_values.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <array>
#include <cctype>

namespace {

// Built-in order, used when the deployment does not name one. The device service must use the
// same order; the development configuration repeats it as SCRAMBLER_ALPHABET.
constexpr char kDefaultAlphabet[] = "5Mzu8SaTD6kPtdyn0lxKYmXBZN79bUQR2CjEAL4gVpcs1fqJeoWi3IvOHGrFhw";

// Position of each ASCII character in the alphabet, -1 when absent.
std::array<int, 128> positionTable(const QString &alphabet)
{
    std::array<int, 128> table;
    table.fill(-1);
    for (int i = 0; i < alphabet.size(); ++i)
        table[alphabet.at(i).unicode() & 0x7F] = i;
    return table;
}

int positionOf(const std::array<int, 128> &table, QChar c)
{
    const char16_t u = c.unicode();
    return u < 128 ? table[u] : -1;
}

} // namespace

DataEncodeRepository::DataEncodeRepository(const QString &alphabet)
    : m_alphabet(isValidAlphabet(alphabet) ? alphabet : defaultAlphabet())
{
}

QString DataEncodeRepository::defaultAlphabet()
{
    return QString::fromLatin1(kDefaultAlphabet);
}

bool DataEncodeRepository::isValidAlphabet(const QString &alphabet)
{
    if (alphabet.size() != alphabetSize)
        return false;
    std::array<bool, 128> seen{};
    for (QChar c : alphabet) {
        const char16_t u = c.unicode();
        if (u >= 128 || !(std::isalnum(static_cast<unsigned char>(u))) || seen[u])
            return false;
        seen[u] = true;
    }
    return true;
}

QString DataEncodeRepository::alphabet() const
{
    if (!m_alphabet.isEmpty())
        return m_alphabet;
    return isValidAlphabet(AppSettings::scramblerAlphabet) ? AppSettings::scramblerAlphabet : defaultAlphabet();
}

QString DataEncodeRepository::randomString(int count) const
{
    if (count <= 0)
        return {};
    const QString chars = alphabet();
    QString out;
    out.resize(count);
    QRandomGenerator *rng = QRandomGenerator::global();
    for (int i = 0; i < count; ++i)
        out[i] = chars.at(int(rng->bounded(alphabetSize)));
    return out;
}

QString DataEncodeRepository::customEncode(const QString &text) const
{
    QRandomGenerator *rng = QRandomGenerator::global();
    const int split = minSplit + int(rng->bounded(maxSplit - minSplit + 1));
    const int filler = int(rng->bounded(alphabetSize));
    return customEncode(text, split, filler);
}

QString DataEncodeRepository::customEncode(const QString &text, int split, int fillerLength) const
{
    const QString chars = alphabet();
    const QString base64 = QString::fromLatin1(text.toUtf8().toBase64());
    const int n = int(base64.size());
    int s = qBound(minSplit, split, maxSplit);
    // Keep the tail non-empty so the receiver can tell the pieces apart.
    if (n > minSplit && s >= n)
        s = n - 1;
    const int f = qBound(0, fillerLength, alphabetSize - 1);
    const int head = qMin(s, n);
    QString out;
    out.reserve(n + f + 2);
    out += QStringView(base64).left(head);
    out += randomString(f);
    out += QStringView(base64).mid(head);
    out += chars.at(s);
    out += chars.at(f);
    return out;
}

std::optional<QJsonValue> DataEncodeRepository::customDecode(const QString &text) const
{
    const qsizetype m = text.size();
    if (m < 2)
        return std::nullopt;
    const auto table = positionTable(alphabet());
    const int s = positionOf(table, text.at(m - 2));
    const int f = positionOf(table, text.at(m - 1));
    if (s < 0 || f < 0)
        return std::nullopt;
    // Head and tail must both be non-empty and lie inside the text.
    const qsizetype body = m - 2;
    if (s == 0 || s > body || qsizetype(s) + f >= body)
        return std::nullopt;
    const QStringView view(text);
    QString joined = view.left(s).toString();
    joined += view.mid(s + f, body - s - f);

    // Base64 must be plain ASCII before Qt sees it; toLatin1 would fold other characters.
    for (QChar c : joined) {
        if (c.unicode() >= 128)
            return std::nullopt;
    }
    const auto decoded = QByteArray::fromBase64Encoding(joined.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString json = utf8.decode(*decoded);
    if (utf8.hasError())
        return std::nullopt;

    // Wrapping in an array lets a bare scalar through the document parser; exactly one element
    // must come back, so a payload cannot smuggle extra values past the brackets.
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + json.toUtf8() + QByteArray("]"), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}
