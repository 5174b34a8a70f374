#pragma once

#include <QString>
#include <QUrl>

// Addresses the contact buttons open, built from contacts the device service sends. Each value is
// percent-encoded into a fixed address, so a contact can never become another scheme, host or a
// command; an empty or unusable contact gives an empty QUrl (no button).
namespace SupportLinks {

// WhatsApp's send-message link with the number as "phone" ("+" and spaces dropped).
QUrl whatsapp(const QString &number);
// The Telegram link for a user name ("@" dropped); names are letters, digits and "_" only.
QUrl telegram(const QString &name);
// "viber://chat?number=" and the number ("+" dropped, digits only).
QUrl viber(const QString &number);
// "mailto:" and the address; one address with a single "@", no spaces or header separators.
QUrl email(const QString &address);

// Whether the program may hand an address to the system: http, https, mailto, viber and the
// fixed chat hosts above. The user interface checks every server-provided address with this.
bool isOpenable(const QUrl &url);

} // namespace SupportLinks
