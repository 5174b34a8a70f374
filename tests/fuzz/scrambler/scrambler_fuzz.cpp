// Decodes arbitrary text as a scrambled payload; whatever decodes must survive a fresh
// scramble and decode unchanged.
#include "repositories/data_encode/data_encode_repository.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const DataEncodeRepository repo(DataEncodeRepository::defaultAlphabet());
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto value = repo.customDecode(text);
    if (!value)
        return 0;
    const QByteArray json = QJsonDocument(QJsonArray{*value}).toJson(QJsonDocument::Compact);
    const QString inner = QString::fromUtf8(json.mid(1, json.size() - 2));
    const auto again = repo.customDecode(repo.customEncode(inner));
    // Compared as text: values JSON cannot carry (an overflowing number) come back as null.
    if (!again || QJsonDocument(QJsonArray{*again}).toJson(QJsonDocument::Compact) != json)
        std::abort();
    return 0;
}
