#pragma once

#include "repositories/player/player_rules.h"

#include <QNetworkReply>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

// Why a stream could not be opened. The engine's network layer keeps the server's answer to
// itself, so after a failed open the address is asked once more, for its first bytes only, with
// the same user agent and headers: the HTTP status or the connection error tells the reason; a server that
// answers but whose stream the engine could not read has an unsupported format.
namespace StreamProbe {

// The reason from one answer: status 0 when none arrived; bodyArrived when the server sent data.
PlayerRules::StreamFailure classify(int status, QNetworkReply::NetworkError error, bool bodyArrived);

// Asks the server (network addresses only; a local file that failed has an unsupported format).
// engineMessages are the engine's own words, used when the server's answer tells nothing.
// httpHeaders are the stream's own request headers, sent as the engine sent them.
// Never fails towards the caller; at most about ten seconds.
QCoro::Task<PlayerRules::StreamFailure> explain(QString url, QString userAgent, QStringList engineMessages,
    QString httpHeaders = QString());

} // namespace StreamProbe
