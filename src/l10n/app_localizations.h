#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <utility>
#include <vector>

// The keyed text tables of the interface, one per language. The texts live in
// l10n/<code>.properties, compiled into the core library as resources under ":/l10n/".
//
// Threading and lifetime: every table is created once, on first use, and lives until the process
// ends; a table never changes after construction, so references to it may be kept and read from
// any thread. Only setAppLanguage() changes which table is current; call it on the UI thread.
//
// Direction: textDirection() is right-to-left for Arabic. Pages follow it, but dialogs and the
// player's control bar are laid out left-to-right whatever the language.
class AppLocalizations
{
public:
    virtual ~AppLocalizations() = default;
    AppLocalizations(const AppLocalizations &) = delete;
    AppLocalizations &operator=(const AppLocalizations &) = delete;

    // The text of a key; a key the table does not know comes back unchanged, so a typo shows up
    // on screen instead of an empty label.
    QString text(QStringView key) const;
    bool contains(QStringView key) const;
    QStringList keys() const;

    // The code as stored in settings: "en", "pt", "pt_BR", ...
    QString languageCode() const { return m_code; }
    // Month and day names of this language (Portugal for "pt", Brazil for "pt_BR").
    const QLocale &locale() const { return m_locale; }
    Qt::LayoutDirection textDirection() const;

protected:
    // Loads l10n/<code>.properties; a regional variant first loads the table it refines.
    explicit AppLocalizations(const QString &code, const QString &baseTable = {});

private:
    // Adds the texts of one table file, replacing texts already present.
    void mergeTable(const QString &code);

    QString m_code;
    QLocale m_locale;
    std::vector<std::pair<QString, QString>> m_texts; // sorted by key
};

class AppLocalizationsAr : public AppLocalizations { public: AppLocalizationsAr(); };
class AppLocalizationsBg : public AppLocalizations { public: AppLocalizationsBg(); };
class AppLocalizationsDa : public AppLocalizations { public: AppLocalizationsDa(); };
class AppLocalizationsDe : public AppLocalizations { public: AppLocalizationsDe(); };
class AppLocalizationsEl : public AppLocalizations { public: AppLocalizationsEl(); };
class AppLocalizationsEn : public AppLocalizations { public: AppLocalizationsEn(); };
class AppLocalizationsEs : public AppLocalizations { public: AppLocalizationsEs(); };
class AppLocalizationsFr : public AppLocalizations { public: AppLocalizationsFr(); };
class AppLocalizationsHi : public AppLocalizations { public: AppLocalizationsHi(); };
class AppLocalizationsId : public AppLocalizations { public: AppLocalizationsId(); };
class AppLocalizationsIt : public AppLocalizations { public: AppLocalizationsIt(); };
class AppLocalizationsNl : public AppLocalizations { public: AppLocalizationsNl(); };
class AppLocalizationsPl : public AppLocalizations { public: AppLocalizationsPl(); };
class AppLocalizationsRu : public AppLocalizations { public: AppLocalizationsRu(); };
class AppLocalizationsSk : public AppLocalizations { public: AppLocalizationsSk(); };
class AppLocalizationsSq : public AppLocalizations { public: AppLocalizationsSq(); };
class AppLocalizationsSr : public AppLocalizations { public: AppLocalizationsSr(); };
class AppLocalizationsSv : public AppLocalizations { public: AppLocalizationsSv(); };
class AppLocalizationsTh : public AppLocalizations { public: AppLocalizationsTh(); };
class AppLocalizationsTr : public AppLocalizations { public: AppLocalizationsTr(); };
class AppLocalizationsUk : public AppLocalizations { public: AppLocalizationsUk(); };
class AppLocalizationsZh : public AppLocalizations { public: AppLocalizationsZh(); };

// Portuguese of Portugal.
class AppLocalizationsPt : public AppLocalizations
{
public:
    AppLocalizationsPt();

protected:
    explicit AppLocalizationsPt(const QString &variantCode);
};

// Portuguese of Brazil: the Portuguese table with the texts Brazilian usage replaces.
class AppLocalizationsPtBr : public AppLocalizationsPt
{
public:
    AppLocalizationsPtBr();
};

// Result of lookupAppLocalizations(): the table, or, for an unsupported locale, no table and the
// error text ("AppLocalizations.delegate failed to load unsupported locale "xx". ...").
struct AppLocalizationsLookup
{
    const AppLocalizations *table = nullptr; // process lifetime; null when unsupported
    QString error;                           // empty when a table was found
    explicit operator bool() const { return table != nullptr; }
};

// Maps withdrawn ISO 639 language codes to their current ones ("in" → "id", "iw" → "he",
// "ji" → "yi", "jw" → "jv", "mo" → "ro", and the withdrawn three-letter codes); lower-cases.
QString mapWithdrawnLanguageCode(QStringView language);
// Same for ISO 3166 country codes ("BU" → "MM", "DD" → "DE", "FX" → "FR", "TP" → "TL",
// "YD" → "YE", "ZR" → "CD"); upper-cases.
QString mapWithdrawnCountryCode(QStringView country);

// The table for a language and optional country code. Portuguese with country "BR" gives the
// Brazilian table; Portuguese with any other or no country gives the table of Portugal.
AppLocalizationsLookup lookupAppLocalizations(QStringView language, QStringView country = {});
// Same from a QLocale. A QLocale always carries a territory and Qt gives bare Portuguese the
// territory Brazil, so QLocale("pt") yields the Brazilian table: to ask for "pt" without a region,
// use the code overload above.
AppLocalizationsLookup lookupAppLocalizations(const QLocale &locale);

// True when the locale's language, after mapping withdrawn codes, is one of the 23 languages.
bool isSupported(const QLocale &locale);
bool isSupportedLanguage(QStringView language);

// The 24 codes offered in the language choice, in the order it lists them.
const QStringList &supportedLanguageCodes();

// The current table; English until setAppLanguage() chooses another. Safe from any thread.
const AppLocalizations &appLocalizations();

// Makes the table of a stored language code current: "pt_BR", "pt_br" or "pt-BR" select Brazilian
// Portuguese, "pt" Portugal; an unsupported or empty code selects English. Emits
// AppLanguageNotifier::languageChanged when the current table changes. UI thread only.
void setAppLanguage(const QString &code);

// Announces changes of the current table.
class AppLanguageNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The new table's languageCode(), e.g. "pt_BR".
    void languageChanged(const QString &code);
};

AppLanguageNotifier &appLanguageNotifier();
