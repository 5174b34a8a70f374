/*
 * Implements the service half of the utility repository: device identity, PIN lookup, the contact
 * form, read marks and colour parsing, plus the calls passed on to the user interface. Identity
 * and read marks go through the storage service, and getDeviceId() also fills AppValues::deviceId,
 * which sendMessage() puts in its payload, so it has to run first. The interface calls go to the
 * delegate set with setUiDelegate() and fall back to neutral results without one.
 */
#include "repositories/util/util_repository.h"

#include "blocs/notification/notification_bloc.h"
#include "repositories/data_encode/data_encode_repository.h"
#include "repositories/storage/storage_repository.h"
#include "repositories/util/device_identity.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/net/http_client.h"
#include "shared/utils/pending_work.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>

#include <algorithm>

namespace {

// Opaque fallback for stringToColor(). It equals the initial AppConstants::MODAL_COLOR but does
// not follow later changes to that variable.
constexpr QRgb defaultModalColor = 0xFF548692;

QString base64Text(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

} // namespace

UtilRepository::UtilRepository() = default;
// Defined here, where HttpClient is complete; the header only declares it, and the unique_ptr
// needs the full type to delete it.
UtilRepository::~UtilRepository() = default;

// Tries the stored id, then the address from the ipconfig listing, then the machine id. An empty
// stored value counts as none, so if both sources yield nothing the next call tries them again.
QCoro::Task<QString> UtilRepository::getDeviceId()
{
    // Used only before the wait below. The save looks the service up again, so it does not depend
    // on this reference surviving the wait.
    StorageRepository &storage = locator<StorageRepository>();
    QString id = storage.getCoreData(QString::fromLatin1(StorageKeys::deviceId));
    if (id.isEmpty()) {
        if (auto fromListing = co_await DeviceIdentity::macFromIpconfig())
            id = *fromListing;
        if (id.isEmpty())
            id = DeviceIdentity::machineId();
        // Later starts reuse this value even when the hardware changes.
        locator<StorageRepository>().saveCoreData(QString::fromLatin1(StorageKeys::deviceId), id);
    }
    AppValues::deviceId = id;
    co_return id;
}

QString UtilRepository::getLockCode() const
{
    const QString stored = locator<StorageRepository>().getCoreData(QString::fromLatin1(StorageKeys::lockCode));
    return stored.isEmpty() ? AppSettings::defaultLockCode : stored;
}

QCoro::Task<bool> UtilRepository::sendMessage(const QString &name, const QString &email, const QString &message)
{
    // Not a coroutine itself: it hands on the full form's task. The empty temporaries die on
    // return, which is fine because the callee reads its arguments before it first waits.
    return sendMessage(name, email, QString(), QString(), message);
}

QCoro::Task<bool> UtilRepository::sendMessage(const QString &name, const QString &email, const QString &phone,
                                              const QString &subject, const QString &message)
{
    // Copies every argument before the co_await further down. The parameters are references and
    // may be gone once the coroutine resumes, so do not read them after the wait.
    QJsonObject payload{
        {QStringLiteral("device_id"), base64Text(AppValues::deviceId)},
        {QStringLiteral("device_type"), AppValues::deviceType},
        {QStringLiteral("name"), name},
        {QStringLiteral("email"), email},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("subject"), subject},
        {QStringLiteral("message"), message},
    };
    // The compact JSON is encoded as one text and then wrapped, so the request body is an object
    // with the single key "data".
    const QString scrambled = locator<DataEncodeRepository>().customEncode(
        QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)));
    const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("data"), scrambled}}).toJson(QJsonDocument::Compact);
    // Created on the first message and kept for later ones.
    if (!m_http)
        m_http = std::make_unique<HttpClient>();
    // Plain joining, so apiUrl must already end with "/".
    const QUrl url(AppValues::apiUrl + QStringLiteral("add_contact_us"));
    if (!url.isValid())
        co_return false;
    const HttpResponse response = co_await m_http->postJson(url, body);
    co_return response.ok();
}

QCoro::Task<void> UtilRepository::readNoti(bool isAll, const QString &notiId)
{
    StorageRepository &storage = locator<StorageRepository>();
    const QString key = QString::fromLatin1(StorageKeys::readNotifications);
    // The ids are kept as one comma-separated text: "4,9" plus 12 becomes "4,9,12", and adding 9
    // again changes nothing. An id must not contain a comma, or it would come back as two. Empty
    // parts are skipped so that an empty store gives an empty list.
    QStringList read = storage.getCoreData(key).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (isAll) {
        const auto &state = locator<NotificationBloc>().state();
        if (state.notifications) {
            for (const auto &notification : *state.notifications) {
                const QString id = notification->id;
                if (!read.contains(id))
                    read.append(id);
            }
        }
    } else {
        // Leaves before the save, so an empty id never reaches the stored list.
        if (notiId.isEmpty())
            co_return;
        if (!read.contains(notiId))
            read.append(notiId);
    }
    storage.saveCoreData(key, read.join(QLatin1Char(',')));
    co_await waitMs(10);
}

QColor UtilRepository::stringToColor(const QString &text)
{
    if (text.isEmpty())
        return QColor::fromRgba(defaultModalColor);
    QString hex = text;
    hex.remove(QLatin1Char('#'));
    // Six digits carry no alpha, so full opacity goes in front: "#FF8800" becomes "FFFF8800", in
    // the AARRGGBB order fromRgba() takes.
    if (hex.size() == 6)
        hex.prepend(QLatin1String("FF"));
    // Only plain hexadecimal digits: no sign, prefix or spaces that a lenient parser would take.
    static const auto isHex = [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
    };
    // Eight hexadecimal digits are the most that fit the 32-bit value parsed below.
    if (hex.isEmpty() || hex.size() > 8 || !std::all_of(hex.cbegin(), hex.cend(), isHex))
        return QColor::fromRgba(defaultModalColor);
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    return ok ? QColor::fromRgba(value) : QColor::fromRgba(defaultModalColor);
}

void UtilRepository::showToast(const QString &message) const
{
    if (m_ui)
        m_ui->showToast(message);
}

QCoro::Task<bool> UtilRepository::showLockAlert(std::function<void()> action)
{
    // Only the delegate pointer is read before the wait: the registry may drop this service
    // while the prompt is open (tests reset it), and the action is held by the coroutine frame.
    UiDelegate *ui = m_ui;
    // Without a delegate nobody can enter the PIN, so the answer is false and the action does not
    // run.
    if (!ui)
        co_return false;
    QCoro::Task<bool> prompt = ui->showLockAlert();
    const bool unlocked = co_await prompt;
    if (unlocked && action)
        action();
    co_return unlocked;
}

bool UtilRepository::isFullScreen() const
{
    return m_ui ? m_ui->isFullScreen() : false;
}

QSize UtilRepository::getDisplaySize() const
{
    // A default QSize is invalid (-1 by -1), so callers can tell "no window" from a real size.
    return m_ui ? m_ui->displaySize() : QSize();
}
