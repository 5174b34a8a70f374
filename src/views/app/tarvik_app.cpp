/*
 * Picks the interface language, applies it with the application-wide look and shows the splash
 * page. The constructor settles the starting language from storage or the system, and start() lets
 * a code selected in the localization state override it. Later changes of that state arrive
 * through languageStateChanged and take the same applyLanguage path.
 */
#include "views/app/tarvik_app.h"

#include "blocs/localization/localization_bloc.h"
#include "l10n/app_localizations.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"
#include "shared/widgets/navigator.h"
#include "views/app/app_window.h"
#include "views/page_factory.h"

#include <QApplication>

TarvikApp::TarvikApp(AppWindow *window, QObject *parent)
    : QObject(parent)
    , m_window(window)
{
    m_initialLanguage = chooseInitialLanguage(locator<StorageRepository>(), systemLanguageCode());
    if (ServiceRegistry::instance().isRegistered<LocalizationBloc>())
        connect(&locator<LocalizationBloc>(), &BlocBase::changed, this, &TarvikApp::languageStateChanged);
}

const QStringList &TarvikApp::languageCodes()
{
    return supportedLanguageCodes();
}

QString TarvikApp::systemLanguageCode()
{
    const QString name = QLocale::system().name(); // "de_DE", "C" when unknown
    const QString language = name.section(QLatin1Char('_'), 0, 0);
    // An empty result means unknown and leads chooseInitialLanguage to "en"; "de_DE" gives "de".
    if (language.isEmpty() || language == QLatin1String("C"))
        return QString();
    return mapWithdrawnLanguageCode(language);
}

QString TarvikApp::chooseInitialLanguage(StorageRepository &storage, const QString &systemLanguage)
{
    const QString key = QString::fromLatin1(StorageKeys::languageCode);
    const QString stored = storage.getCoreData(key);
    // A stored code wins and is returned as it is, without a look at the supported list.
    if (!stored.isEmpty())
        return stored;
    const QString mapped = mapWithdrawnLanguageCode(systemLanguage);
    const QString chosen = !mapped.isEmpty() && languageCodes().contains(mapped) ? mapped : QStringLiteral("en");
    // Saving the result fixes it: a later change of the system language no longer has an effect.
    storage.saveCoreData(key, chosen);
    return chosen;
}

// Case does not matter. Apart from "pt_br" the region is cut off, so "de_AT" gives the locale of
// "de".
QLocale TarvikApp::localeFor(const QString &code)
{
    const QString lower = code.toLower();
    if (lower == QLatin1String("pt_br"))
        return QLocale(QLocale::Portuguese, QLocale::Brazil);
    if (lower == QLatin1String("pt"))
        return QLocale(QLocale::Portuguese, QLocale::Portugal);
    return QLocale(lower.section(QLatin1Char('_'), 0, 0));
}

void TarvikApp::applyLanguage(const QString &code)
{
    // The texts must switch first, as the layout direction below is read from the current
    // localization.
    setAppLanguage(code.toLower());
    QLocale::setDefault(localeFor(code));
    QApplication::setLayoutDirection(appLocalizations().textDirection());
}

// Alpha values are out of 255: 153 / 255 is 0.6, and 31 / 255 is about 0.12.
void TarvikApp::applyLook()
{
    // White scroll bars at 60 %, and flat buttons that light up at 12 % white.
    qApp->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
        "QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }"
        "QScrollBar::handle { background: rgba(255,255,255,153); border-radius: 3px; min-height: 24px; min-width: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
        "QPushButton[flat=\"true\"] { border-radius: 12px; color: white; padding: 6px 14px; background: transparent; }"
        "QPushButton[flat=\"true\"]:hover, QPushButton[flat=\"true\"]:focus, QPushButton[flat=\"true\"]:pressed"
        " { background: rgba(255,255,255,31); }"
        "QToolTip { color: white; background: #1B2433; border: 1px solid rgba(255,255,255,60); }"));
}

void TarvikApp::start()
{
    QString code = m_initialLanguage;
    if (ServiceRegistry::instance().isRegistered<LocalizationBloc>()) {
        const QString selected = locator<LocalizationBloc>().state().selectedCode;
        if (!selected.isEmpty())
            code = selected;
    }
    // Language and look are set before the splash is created, so it is built with both in place.
    applyLanguage(code);
    applyLook();
    if (Page *splash = PageFactory::create(PageRoute{PageKind::Splash}))
        m_window->navigator()->replaceAll(splash);
}

void TarvikApp::languageStateChanged()
{
    const QString selected = locator<LocalizationBloc>().state().selectedCode;
    // An empty code means nothing is selected, and the current language stays.
    if (!selected.isEmpty())
        applyLanguage(selected);
}
