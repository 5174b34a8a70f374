#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

// Reversible scrambler wrapped around every payload exchanged with the device service: the
// Base64 form of the text with a run of random filler inserted at a random split point, followed
// by two marker characters (split point, filler length) taken from a 62-character alphabet shared
// with the service.
//
// The alphabet is AppSettings::scramblerAlphabet when that holds 62 distinct ASCII letters and
// digits, otherwise the built-in default; it is looked up on every call so a configuration read
// after construction still applies. A repository built with an explicit alphabet keeps it.
// Threading: stateless apart from the random source; safe to use from any thread.
class DataEncodeRepository
{
public:
    static constexpr int alphabetSize = 62;
    static constexpr int minSplit = 2;
    static constexpr int maxSplit = 43;

    DataEncodeRepository() = default;
    // An invalid alphabet falls back to the default, as a bad configuration value does.
    explicit DataEncodeRepository(const QString &alphabet);

    // Scrambles the text with a random split point (2..43) and filler length (0..61). When the
    // Base64 form is not longer than the split point, the split point is lowered to keep at least
    // one character in the tail, so short texts still round-trip; empty text yields a scrambled
    // text that decodes to nothing.
    QString customEncode(const QString &text) const;
    // The same with a chosen split point and filler length (clamped as above); for tests and the
    // stand-in service.
    QString customEncode(const QString &text, int split, int fillerLength) const;

    // The JSON value carried by a scrambled text, or nothing when any part of it is malformed
    // (markers outside the alphabet, a split point past the end, an empty head or tail, bad
    // Base64, UTF-8 or JSON, text shorter than two characters). Never throws.
    std::optional<QJsonValue> customDecode(const QString &text) const;

    // count characters drawn independently and uniformly from the alphabet; empty for count <= 0.
    QString randomString(int count) const;

    // The alphabet in use for the next call.
    QString alphabet() const;
    static QString defaultAlphabet();
    static bool isValidAlphabet(const QString &alphabet);

private:
    QString m_alphabet; // empty: follow the configuration
};
