/*
 * Builds the start page and runs its start-up chain. The first activation calls startUp(), which
 * restores stored values into the global AppValues and AppConstants, shows the identity lines,
 * waits for the device identifier and then sets off the playlist load. From then on a timer polls
 * the repository's attempt number, and refreshConnecting() shows or hides the attempt line. The
 * coroutine can outlive the page, so it holds a guarded pointer and checks it after its wait.
 */
#include "views/splash_screen/splash_screen.h"

#include "l10n/app_localizations.h"
#include "repositories/playlist/playlist_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/asset_image.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/key_actions.h"

#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kLoadingHeight = 200;
// A quick answer shows no attempt line at all; a slow one says what the spinner waits for.
constexpr qint64 kConnectingAfterMs = 3000;
constexpr int kConnectingWidth = 900;
}

SplashScreen::SplashScreen(QWidget *parent)
    : Page(parent)
{
    auto *content = new QWidget();
    auto *grid = new QGridLayout(content);
    grid->setContentsMargins(20, 20, 20, 20);

    m_identity = new QLabel(content);
    m_identity->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_identity->setFont(AppFonts::sized(AppFonts::textDarkTheme().bodyLarge, 18));
    m_identity->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(AppStyle::focusColor.name()));
    m_identity->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Identity, loading picture and attempt line share cell 0,0 and overlap, so showing or hiding
    // one leaves the others where they are.
    grid->addWidget(m_identity, 0, 0, Qt::AlignLeft | Qt::AlignTop);

    auto *loading = new QLabel(content);
    loading->setAttribute(Qt::WA_TranslucentBackground);
    m_movie = new QMovie(AssetImage::path(QStringLiteral("loading.gif")), QByteArray(), this);
    m_movie->setScaledSize(QSize(kLoadingHeight, kLoadingHeight));
    loading->setMovie(m_movie);
    loading->setFixedSize(kLoadingHeight, kLoadingHeight);
    grid->addWidget(loading, 0, 0, Qt::AlignCenter);

    m_connecting = new QLabel(content);
    m_connecting->setFont(AppFonts::sized(AppFonts::textDarkTheme().bodyLarge, 18));
    m_connecting->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_connecting->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_connecting->setWordWrap(true);
    // The label's tall box also covers the picture and its surroundings; without this it could
    // take mouse events meant for what lies beneath, such as selecting the identity text.
    m_connecting->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_connecting->setFixedWidth(kConnectingWidth);
    // Centred on the same cell as the loading picture, its text starts just below the picture.
    constexpr int textTop = kLoadingHeight / 2 + 24;
    constexpr int textRoom = 80; // two lines
    // textTop is 100 + 24 = 124, so the label is 2 * (124 + 80) = 408 high, reaching 204 above and
    // below the cell's centre. The top margin of 2 * 124 + 80 = 328 puts the text 328 - 204 = 124
    // below the centre, 24 under the picture's lower edge, with 80 pixels left for it.
    m_connecting->setContentsMargins(0, 2 * textTop + textRoom, 0, 0);
    m_connecting->setFixedHeight(2 * (textTop + textRoom));
    grid->addWidget(m_connecting, 0, 0, Qt::AlignCenter);
    m_connecting->hide();
    m_connectingTimer = new QTimer(this);
    m_connectingTimer->setInterval(250);
    connect(m_connectingTimer, &QTimer::timeout, this, &SplashScreen::refreshConnecting);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new BackgroundWidget(content, true, this));
    m_identity->hide();
}

SplashScreen::~SplashScreen() = default;

QString SplashScreen::identityText()
{
    if (AppValues::macAddress.isEmpty() || AppValues::deviceKey.isEmpty())
        return QString();
    const auto &l10n = appLocalizations();
    return l10n.text(u"mac_address") + QStringLiteral(" : ") + AppValues::macAddress + QLatin1Char('\n')
        + l10n.text(u"device_key") + QStringLiteral(" : ") + AppValues::deviceKey;
}

void SplashScreen::refreshIdentity()
{
    const QString text = identityText();
    if (m_identity->text() != text)
        m_identity->setText(text);
    m_identity->setVisible(!text.isEmpty());
}

QString SplashScreen::connectingText(int attempt)
{
    return appLocalizations()
        .text(u"connecting_attempt")
        .replace(QStringLiteral("@attempt"), QString::number(attempt))
        .replace(QStringLiteral("@total"), QString::number(PlaylistRepository::kConnectionAttempts));
}

void SplashScreen::refreshConnecting()
{
    const int attempt = locator<PlaylistRepository>().connectionAttempt();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A new attempt restarts the wait, so the line vanishes at each change and returns once that
    // attempt has lasted 3000 ms. Changing from 1 to 2 at 10.0 s, for instance, shows attempt 2
    // from about 13.0 s, at the first timer tick after that.
    if (attempt != m_attempt) {
        m_attempt = attempt;
        m_attemptSince = now;
    }
    const bool show = attempt > 0 && now - m_attemptSince >= kConnectingAfterMs;
    if (show)
        m_connecting->setText(connectingText(attempt));
    m_connecting->setVisible(show);
}

void SplashScreen::restoreValues()
{
    StorageRepository &storage = locator<StorageRepository>();
    const auto core = [&storage](const char *key) { return storage.getCoreData(QString::fromLatin1(key)); };
    AppValues::macAddress = core(StorageKeys::macAddress);
    AppValues::deviceKey = core(StorageKeys::deviceKey);
    AppValues::themeImage = core(StorageKeys::themeCurrentImage);
    // An empty colour (first start, or after clearing all data) means the initial one, not
    // whatever the last theme left in memory.
    AppConstants::MODAL_COLOR = UtilRepository::stringToColor(core(StorageKeys::themeCurrentModalColor));
    // Only the text "1" turns the icon on; any other text leaves it off.
    AppValues::showArchiveIcon = storage.getCoreData(QString::fromLatin1(StorageKeys::visibleArchiveIcon),
                                                     QStringLiteral("0")) == QLatin1String("1");
}

void SplashScreen::pageActivated()
{
    m_movie->start();
    // The flag limits start-up to the first activation; the movie is started at each one.
    if (!m_started) {
        m_started = true;
        startUp();
    }
}

QCoro::Task<void> SplashScreen::startUp()
{
    restoreValues();
    // Only the identity remembered from an earlier start: on the very first start the lines stay
    // away even after the device service has answered.
    refreshIdentity();
    QPointer<SplashScreen> self(this);
    // Only the completion of the wait matters here; the identifier itself is not used.
    QCoro::Task<QString> deviceId = locator<UtilRepository>().getDeviceId();
    co_await std::move(deviceId);
    // The page may have been deleted or be closing by now; then no load is started for it.
    if (!self || self->isClosing())
        co_return;
    // The load runs on its own; it replaces this page when the playlist is ready.
    locator<PlaylistRepository>().load();
    // Polling begins only now, after the load has been set off.
    self->m_connectingTimer->start();
}

void SplashScreen::keyPressEvent(QKeyEvent *event)
{
    // There is nothing behind the splash to go back to.
    if (keyActionOf(event) == KeyAction::Back) {
        // Accepting the event keeps it from travelling on to a parent widget.
        event->accept();
        return;
    }
    Page::keyPressEvent(event);
}
