/*
 * Builds the text tables from embedded resources, finds the one for a language and country, and
 * tracks which is current. A request is normalized and mapped to a present-day code, checked
 * against the supported languages, then handed to a process-wide cache that constructs the table
 * on first use. The current table is an atomic pointer into that cache, so readers take no lock
 * once it is set. Changing the language swaps the pointer first and then notifies listeners.
 */
#include "l10n/app_localizations.h"

#include "l10n/l10n_table.h"

#include <QFile>
#include <QHash>

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <mutex>

// The resource object file sits in a static library; referencing it keeps the linker from
// dropping it.
static void initL10nResources()
{
    // The macro declares a function at global scope, so it cannot be expanded inside a namespace;
    // this helper therefore stands outside the unnamed one below.
    Q_INIT_RESOURCE(l10n_resources);
}

namespace {

// Lets std::lower_bound compare a stored pair with a bare key, so a lookup needs no temporary pair
// or QString. Insertion and lookup must use this same ordering, or the binary search misses
// entries.
struct KeyLess
{
    bool operator()(const std::pair<QString, QString> &entry, QStringView key) const
    {
        return QStringView(entry.first) < key;
    }
};

// Portuguese needs its territory spelled out: Qt resolves a bare "pt" to Brazil, which would give
// the table of Portugal Brazilian date names.
QLocale localeForCode(const QString &code)
{
    if (code == QLatin1String("pt_BR"))
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    if (code == QLatin1String("pt"))
        return QLocale(QLocale::Portuguese, QLocale::Portugal);
    return QLocale(code);
}

// The 23 languages with a table; Brazilian Portuguese is "pt" with a country.
constexpr std::array<const char *, 23> kLanguages = {
    "ar", "bg", "da", "de", "el", "en", "es", "fr", "hi", "id", "it", "nl",
    "pl", "pt", "ru", "sk", "sq", "sr", "sv", "th", "tr", "uk", "zh",
};

// Maps a code to a function that constructs its table, so asking for one language does not load
// the others. The match is exact, including case: "pt_BR" is found, "pt_br" is not, and callers
// must pass the normalized form.
std::unique_ptr<AppLocalizations> createTable(const QString &code)
{
    static const QHash<QString, std::unique_ptr<AppLocalizations> (*)()> factories = {
        {QStringLiteral("ar"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsAr); }},
        {QStringLiteral("bg"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsBg); }},
        {QStringLiteral("da"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsDa); }},
        {QStringLiteral("de"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsDe); }},
        {QStringLiteral("el"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsEl); }},
        {QStringLiteral("en"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsEn); }},
        {QStringLiteral("es"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsEs); }},
        {QStringLiteral("fr"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsFr); }},
        {QStringLiteral("hi"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsHi); }},
        {QStringLiteral("id"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsId); }},
        {QStringLiteral("it"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsIt); }},
        {QStringLiteral("nl"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsNl); }},
        {QStringLiteral("pl"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsPl); }},
        {QStringLiteral("pt"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsPt); }},
        {QStringLiteral("pt_BR"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsPtBr); }},
        {QStringLiteral("ru"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsRu); }},
        {QStringLiteral("sk"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsSk); }},
        {QStringLiteral("sq"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsSq); }},
        {QStringLiteral("sr"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsSr); }},
        {QStringLiteral("sv"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsSv); }},
        {QStringLiteral("th"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsTh); }},
        {QStringLiteral("tr"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsTr); }},
        {QStringLiteral("uk"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsUk); }},
        {QStringLiteral("zh"), [] { return std::unique_ptr<AppLocalizations>(new AppLocalizationsZh); }},
    };
    // For an unknown code, value() returns a null function pointer, which becomes a null table.
    const auto factory = factories.value(code);
    return factory ? factory() : nullptr;
}

// One instance per table for the whole process; never freed, so references stay valid.
const AppLocalizations *tableFor(const QString &code)
{
    // Held during construction as well, so two threads asking for the same new table cannot both
    // build it. The table constructors must not call back into tableFor, because this mutex is not
    // recursive; the Brazilian table therefore merges the Portuguese file itself.
    static std::mutex mutex;
    // Never destroyed either: a table must outlive every static that still holds a text of it.
    static auto *tables = new QHash<QString, const AppLocalizations *>();
    std::lock_guard lock(mutex);
    if (const auto *table = tables->value(code))
        return table;
    // Ownership passes to the map for good. A null result is not cached, so an unknown code goes
    // through createTable again next time.
    const AppLocalizations *table = createTable(code).release();
    if (table)
        tables->insert(code, table);
    return table;
}

// Null until the first call of appLocalizations() or setAppLanguage(). Tables do not change once
// built, so publishing the pointer is all the synchronization readers need.
std::atomic<const AppLocalizations *> g_current{nullptr};

} // namespace

// The base goes in first so that the variant's texts win. For "pt_BR" with base "pt", a key in
// both files ends with the Brazilian text, and a key found only in the Portuguese file keeps that
// one.
AppLocalizations::AppLocalizations(const QString &code, const QString &baseTable)
    : m_code(code)
    , m_locale(localeForCode(code))
{
    if (!baseTable.isEmpty())
        mergeTable(baseTable);
    mergeTable(code);
}

void AppLocalizations::mergeTable(const QString &code)
{
    // A static initializer runs once even with several threads, so the resources are registered
    // before the first file is opened and not again for later tables.
    static const bool resourcesReady = (initL10nResources(), true);
    Q_UNUSED(resourcesReady);
    QFile file(QStringLiteral(":/l10n/%1.properties").arg(code));
    // A file that cannot be opened adds nothing. The table still exists, and text() then answers
    // with the keys themselves unless a base table supplied them.
    if (!file.open(QIODevice::ReadOnly))
        return;
    const auto parsed = parseL10nTable(file.readAll());
    for (const auto &entry : parsed.entries) {
        // Finds the first key not less than the new one, which is either the same key or the place
        // to insert. With "a" and "c" present, "b" is inserted before "c" and a second "c"
        // replaces the text. The search is repeated for every entry because an insertion
        // invalidates iterators and the order must hold throughout.
        const auto it = std::lower_bound(m_texts.begin(), m_texts.end(), QStringView(entry.first), KeyLess{});
        if (it != m_texts.end() && it->first == entry.first)
            it->second = entry.second;
        else
            m_texts.insert(it, entry);
    }
}

QString AppLocalizations::text(QStringView key) const
{
    const auto it = std::lower_bound(m_texts.begin(), m_texts.end(), key, KeyLess{});
    // The search stops at the next greater key when the wanted one is missing, so equality has to
    // be checked before using the text.
    if (it != m_texts.end() && QStringView(it->first) == key)
        return it->second;
    return key.toString();
}

bool AppLocalizations::contains(QStringView key) const
{
    const auto it = std::lower_bound(m_texts.begin(), m_texts.end(), key, KeyLess{});
    return it != m_texts.end() && QStringView(it->first) == key;
}

// The keys come out in the table's sorted order, not the order of the file.
QStringList AppLocalizations::keys() const
{
    QStringList result;
    result.reserve(qsizetype(m_texts.size()));
    for (const auto &entry : m_texts)
        result.append(entry.first);
    return result;
}

Qt::LayoutDirection AppLocalizations::textDirection() const
{
    return m_locale.textDirection();
}

// The code passed by these constructors selects both the resource file and the locale, so it must
// match the file name exactly.
AppLocalizationsAr::AppLocalizationsAr() : AppLocalizations(QStringLiteral("ar")) {}
AppLocalizationsBg::AppLocalizationsBg() : AppLocalizations(QStringLiteral("bg")) {}
AppLocalizationsDa::AppLocalizationsDa() : AppLocalizations(QStringLiteral("da")) {}
AppLocalizationsDe::AppLocalizationsDe() : AppLocalizations(QStringLiteral("de")) {}
AppLocalizationsEl::AppLocalizationsEl() : AppLocalizations(QStringLiteral("el")) {}
AppLocalizationsEn::AppLocalizationsEn() : AppLocalizations(QStringLiteral("en")) {}
AppLocalizationsEs::AppLocalizationsEs() : AppLocalizations(QStringLiteral("es")) {}
AppLocalizationsFr::AppLocalizationsFr() : AppLocalizations(QStringLiteral("fr")) {}
AppLocalizationsHi::AppLocalizationsHi() : AppLocalizations(QStringLiteral("hi")) {}
AppLocalizationsId::AppLocalizationsId() : AppLocalizations(QStringLiteral("id")) {}
AppLocalizationsIt::AppLocalizationsIt() : AppLocalizations(QStringLiteral("it")) {}
AppLocalizationsNl::AppLocalizationsNl() : AppLocalizations(QStringLiteral("nl")) {}
AppLocalizationsPl::AppLocalizationsPl() : AppLocalizations(QStringLiteral("pl")) {}
AppLocalizationsRu::AppLocalizationsRu() : AppLocalizations(QStringLiteral("ru")) {}
AppLocalizationsSk::AppLocalizationsSk() : AppLocalizations(QStringLiteral("sk")) {}
AppLocalizationsSq::AppLocalizationsSq() : AppLocalizations(QStringLiteral("sq")) {}
AppLocalizationsSr::AppLocalizationsSr() : AppLocalizations(QStringLiteral("sr")) {}
AppLocalizationsSv::AppLocalizationsSv() : AppLocalizations(QStringLiteral("sv")) {}
AppLocalizationsTh::AppLocalizationsTh() : AppLocalizations(QStringLiteral("th")) {}
AppLocalizationsTr::AppLocalizationsTr() : AppLocalizations(QStringLiteral("tr")) {}
AppLocalizationsUk::AppLocalizationsUk() : AppLocalizations(QStringLiteral("uk")) {}
AppLocalizationsZh::AppLocalizationsZh() : AppLocalizations(QStringLiteral("zh")) {}

AppLocalizationsPt::AppLocalizationsPt() : AppLocalizations(QStringLiteral("pt")) {}

// A regional variant: Portugal's texts underneath, the variant's replacements on top.
AppLocalizationsPt::AppLocalizationsPt(const QString &variantCode)
    : AppLocalizations(variantCode, QStringLiteral("pt"))
{
}

// Goes through the variant constructor, not the default one, so "pt" is merged as the base and the
// object reports "pt_BR" as its language code.
AppLocalizationsPtBr::AppLocalizationsPtBr() : AppLocalizationsPt(QStringLiteral("pt_BR")) {}

// Codes without an entry come back trimmed and lower-cased, so this also serves as the normalizer
// for lookups: " IN " gives "id" and "DE" gives "de". A result need not have a table; "iw" gives
// "he", which is not among the supported languages.
QString mapWithdrawnLanguageCode(QStringView language)
{
    static const QHash<QString, QString> withdrawn = {
        {QStringLiteral("in"), QStringLiteral("id")},   {QStringLiteral("iw"), QStringLiteral("he")},
        {QStringLiteral("ji"), QStringLiteral("yi")},   {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")},   {QStringLiteral("aam"), QStringLiteral("aas")},
        {QStringLiteral("adp"), QStringLiteral("dz")},  {QStringLiteral("aue"), QStringLiteral("ktz")},
        {QStringLiteral("ayx"), QStringLiteral("nun")}, {QStringLiteral("bgm"), QStringLiteral("bcg")},
        {QStringLiteral("bjd"), QStringLiteral("drl")}, {QStringLiteral("ccq"), QStringLiteral("rki")},
        {QStringLiteral("cjr"), QStringLiteral("mom")}, {QStringLiteral("cka"), QStringLiteral("cmr")},
        {QStringLiteral("cmk"), QStringLiteral("xch")}, {QStringLiteral("coy"), QStringLiteral("pij")},
        {QStringLiteral("cqu"), QStringLiteral("quh")}, {QStringLiteral("drh"), QStringLiteral("khk")},
        {QStringLiteral("drw"), QStringLiteral("prs")}, {QStringLiteral("gav"), QStringLiteral("dev")},
        {QStringLiteral("gfx"), QStringLiteral("vaj")}, {QStringLiteral("ggn"), QStringLiteral("gvr")},
        {QStringLiteral("gti"), QStringLiteral("nyc")}, {QStringLiteral("guv"), QStringLiteral("duz")},
        {QStringLiteral("hrr"), QStringLiteral("jal")}, {QStringLiteral("ibi"), QStringLiteral("opa")},
        {QStringLiteral("ilw"), QStringLiteral("gal")}, {QStringLiteral("jeg"), QStringLiteral("oyb")},
        {QStringLiteral("kgc"), QStringLiteral("tdf")}, {QStringLiteral("kgh"), QStringLiteral("kml")},
        {QStringLiteral("koj"), QStringLiteral("kwv")}, {QStringLiteral("krm"), QStringLiteral("bmf")},
        {QStringLiteral("ktr"), QStringLiteral("dtp")}, {QStringLiteral("kvs"), QStringLiteral("gdj")},
        {QStringLiteral("kwq"), QStringLiteral("yam")}, {QStringLiteral("kxe"), QStringLiteral("tvd")},
        {QStringLiteral("kzj"), QStringLiteral("dtp")}, {QStringLiteral("kzt"), QStringLiteral("dtp")},
        {QStringLiteral("lii"), QStringLiteral("raq")}, {QStringLiteral("lmm"), QStringLiteral("rmx")},
        {QStringLiteral("meg"), QStringLiteral("cir")}, {QStringLiteral("mst"), QStringLiteral("mry")},
        {QStringLiteral("mwj"), QStringLiteral("vaj")}, {QStringLiteral("myt"), QStringLiteral("mry")},
        {QStringLiteral("nad"), QStringLiteral("xny")}, {QStringLiteral("ncp"), QStringLiteral("kdz")},
        {QStringLiteral("nnx"), QStringLiteral("ngv")}, {QStringLiteral("nts"), QStringLiteral("pij")},
        {QStringLiteral("oun"), QStringLiteral("vaj")}, {QStringLiteral("pcr"), QStringLiteral("adx")},
        {QStringLiteral("pmc"), QStringLiteral("huw")}, {QStringLiteral("pmu"), QStringLiteral("phr")},
        {QStringLiteral("ppa"), QStringLiteral("bfy")}, {QStringLiteral("ppr"), QStringLiteral("lcq")},
        {QStringLiteral("pry"), QStringLiteral("prt")}, {QStringLiteral("puz"), QStringLiteral("pub")},
        {QStringLiteral("sca"), QStringLiteral("hle")}, {QStringLiteral("skk"), QStringLiteral("oyb")},
        {QStringLiteral("tdu"), QStringLiteral("dtp")}, {QStringLiteral("thc"), QStringLiteral("tpo")},
        {QStringLiteral("thx"), QStringLiteral("oyb")}, {QStringLiteral("tie"), QStringLiteral("ras")},
        {QStringLiteral("tkk"), QStringLiteral("twm")}, {QStringLiteral("tlw"), QStringLiteral("weo")},
        {QStringLiteral("tmp"), QStringLiteral("tyj")}, {QStringLiteral("tne"), QStringLiteral("kak")},
        {QStringLiteral("tnf"), QStringLiteral("prs")}, {QStringLiteral("tsf"), QStringLiteral("taj")},
        {QStringLiteral("uok"), QStringLiteral("ema")}, {QStringLiteral("xba"), QStringLiteral("cax")},
        {QStringLiteral("xia"), QStringLiteral("acn")}, {QStringLiteral("xkh"), QStringLiteral("waw")},
        {QStringLiteral("xsj"), QStringLiteral("suj")}, {QStringLiteral("ybd"), QStringLiteral("rki")},
        {QStringLiteral("yma"), QStringLiteral("lrr")}, {QStringLiteral("ymt"), QStringLiteral("mtm")},
        {QStringLiteral("yos"), QStringLiteral("zom")}, {QStringLiteral("yuu"), QStringLiteral("yug")},
    };
    const QString code = language.trimmed().toString().toLower();
    return withdrawn.value(code, code);
}

QString mapWithdrawnCountryCode(QStringView country)
{
    static const QHash<QString, QString> withdrawn = {
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    // The upper-casing lets "br" match "BR" in the Brazilian check of lookupAppLocalizations.
    const QString code = country.trimmed().toString().toUpper();
    return withdrawn.value(code, code);
}

// Expects a language without a country: "pt" passes, but "pt_BR" becomes "pt_br" and is refused.
// Callers split off the country first.
bool isSupportedLanguage(QStringView language)
{
    const QString code = mapWithdrawnLanguageCode(language);
    return std::any_of(kLanguages.begin(), kLanguages.end(),
                       [&](const char *supported) { return code == QLatin1String(supported); });
}

// The territory plays no part, so a supported language passes with whatever country the locale
// carries.
bool isSupported(const QLocale &locale)
{
    return isSupportedLanguage(QLocale::languageToCode(locale.language()));
}

// The country matters for Portuguese alone; "de" with "AT" gives the German table. An unsupported
// language yields a null table and a message, so callers test the result before using it.
AppLocalizationsLookup lookupAppLocalizations(QStringView language, QStringView country)
{
    const QString code = mapWithdrawnLanguageCode(language);
    // The check maps the code a second time, which changes nothing because no replacement is
    // itself a withdrawn code.
    if (!isSupportedLanguage(code)) {
        // The message quotes the caller's own spelling, not the mapped code: "iw" with "IL" is
        // reported as "iw_IL".
        QString locale = language.toString();
        if (!country.isEmpty())
            locale += QLatin1Char('_') + country.toString();
        return {nullptr,
                QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"%1\". "
                               "The localization tables are incomplete: there is no table for this "
                               "language.")
                    .arg(locale)};
    }
    if (code == QLatin1String("pt") && mapWithdrawnCountryCode(country) == QLatin1String("BR"))
        return {tableFor(QStringLiteral("pt_BR")), {}};
    return {tableFor(code), {}};
}

AppLocalizationsLookup lookupAppLocalizations(const QLocale &locale)
{
    // These values name no real language. Passing the locale's name sends them down the
    // unsupported path, so the C locale comes back as an error that mentions "C".
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return lookupAppLocalizations(locale.name());
    return lookupAppLocalizations(QLocale::languageToCode(locale.language()),
                                  QLocale::territoryToCode(locale.territory()));
}

const QStringList &supportedLanguageCodes()
{
    // Kept separately from kLanguages because it has its own order and includes "pt_BR". A new
    // language needs an entry here to be offered, one in kLanguages to be accepted and one in
    // createTable to be built.
    static const QStringList codes = {
        QStringLiteral("ar"), QStringLiteral("fr"), QStringLiteral("pt_BR"), QStringLiteral("es"),
        QStringLiteral("th"), QStringLiteral("tr"), QStringLiteral("el"), QStringLiteral("sk"),
        QStringLiteral("da"), QStringLiteral("en"), QStringLiteral("it"), QStringLiteral("sr"),
        QStringLiteral("hi"), QStringLiteral("de"), QStringLiteral("pl"), QStringLiteral("pt"),
        QStringLiteral("sq"), QStringLiteral("bg"), QStringLiteral("uk"), QStringLiteral("nl"),
        QStringLiteral("id"), QStringLiteral("ru"), QStringLiteral("sv"), QStringLiteral("zh"),
    };
    return codes;
}

// The acquire load pairs with the release store in setAppLanguage, so a thread that sees a new
// pointer also sees the finished table behind it.
const AppLocalizations &appLocalizations()
{
    const AppLocalizations *current = g_current.load(std::memory_order_acquire);
    if (!current) {
        current = tableFor(QStringLiteral("en"));
        const AppLocalizations *expected = nullptr;
        // Installs English only if the pointer is still null. If another thread has set a table
        // meanwhile, the exchange fails, puts that table in expected, and it is returned instead
        // of being overwritten.
        if (!g_current.compare_exchange_strong(expected, current, std::memory_order_acq_rel))
            current = expected;
    }
    return *current;
}

// Accepts either separator and either case. " pt-br " is trimmed and becomes "pt_br", splits into
// "pt" and "br", and the lookup upper-cases the country and returns the Brazilian table.
void setAppLanguage(const QString &code)
{
    QString normalized = code.trimmed();
    normalized.replace(QLatin1Char('-'), QLatin1Char('_'));
    const qsizetype separator = normalized.indexOf(QLatin1Char('_'));
    const QString language = separator < 0 ? normalized : normalized.left(separator);
    // Everything after the first separator counts as the country, so a longer tag such as
    // "zh_Hans_CN" passes "Hans_CN"; for Chinese the lookup ignores it.
    const QString country = separator < 0 ? QString() : normalized.mid(separator + 1);

    auto lookup = lookupAppLocalizations(language, country);
    // An empty code is unsupported too, so it ends here with English.
    const AppLocalizations *table = lookup ? lookup.table : tableFor(QStringLiteral("en"));
    // This call installs English if nothing is current yet. Choosing English as the very first
    // language therefore compares equal and sends no signal.
    const AppLocalizations *previous = &appLocalizations();
    if (previous == table)
        return;
    // Stored before the signal, so a slot that calls appLocalizations() already gets the new
    // table.
    g_current.store(table, std::memory_order_release);
    // Sends the table's own code, not the caller's spelling: "pt-br" is announced as "pt_BR", and
    // an unsupported code as "en".
    emit appLanguageNotifier().languageChanged(table->languageCode());
}

// Created on first use, and as a QObject it belongs to the thread that makes that first call.
AppLanguageNotifier &appLanguageNotifier()
{
    static AppLanguageNotifier notifier;
    return notifier;
}
