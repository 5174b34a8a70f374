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

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr int kLoadingHeight = 200;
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
    grid->addWidget(m_identity, 0, 0, Qt::AlignLeft | Qt::AlignTop);

    auto *loading = new QLabel(content);
    loading->setAttribute(Qt::WA_TranslucentBackground);
    m_movie = new QMovie(AssetImage::path(QStringLiteral("loading.gif")), QByteArray(), this);
    m_movie->setScaledSize(QSize(kLoadingHeight, kLoadingHeight));
    loading->setMovie(m_movie);
    loading->setFixedSize(kLoadingHeight, kLoadingHeight);
    grid->addWidget(loading, 0, 0, Qt::AlignCenter);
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
    AppValues::showArchiveIcon = storage.getCoreData(QString::fromLatin1(StorageKeys::visibleArchiveIcon),
                                                     QStringLiteral("0")) == QLatin1String("1");
}

void SplashScreen::pageActivated()
{
    m_movie->start();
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
    QCoro::Task<QString> deviceId = locator<UtilRepository>().getDeviceId();
    co_await std::move(deviceId);
    if (!self || self->isClosing())
        co_return;
    // The load runs on its own; it replaces this page when the playlist is ready.
    locator<PlaylistRepository>().load();
}

void SplashScreen::keyPressEvent(QKeyEvent *event)
{
    // There is nothing behind the splash to go back to.
    if (keyActionOf(event) == KeyAction::Back) {
        event->accept();
        return;
    }
    Page::keyPressEvent(event);
}
