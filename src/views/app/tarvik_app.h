#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QStringList>

class AppWindow;
class StorageRepository;

// The root application: chooses the interface language, applies the locale and the look, and
// opens the splash as the first page. It follows the language state for the whole process.
class TarvikApp : public QObject
{
    Q_OBJECT
public:
    explicit TarvikApp(AppWindow *window, QObject *parent = nullptr);

    // Shows the splash on the window's navigation stack.
    void start();

    // The 24 language codes in their fixed order.
    static const QStringList &languageCodes();
    // The stored "language-code", else the system language when supported, else "en"; stores
    // the choice. systemLanguage is the bare language code the system reports (empty: unknown).
    static QString chooseInitialLanguage(StorageRepository &storage, const QString &systemLanguage);
    // The system's language without region, withdrawn codes mapped to current ones.
    static QString systemLanguageCode();
    // "pt_br" is Portuguese of Brazil, "pt" Portuguese of Portugal, others the bare language.
    static QLocale localeFor(const QString &code);
    // Makes a language current: texts, locale and layout direction.
    static void applyLanguage(const QString &code);
    static void applyLook();

    QString initialLanguage() const { return m_initialLanguage; }

private:
    void languageStateChanged();

    AppWindow *m_window;
    QString m_initialLanguage;
};
