/*
 * Turns a picture path into PNG or JPEG bytes. handle() maps both URL shapes to a kind and a file
 * name, then answers from the cache or through draw(). It returns false, without replying, only
 * for paths of another shape. draw() takes colours and shapes from a hash of the name, so a name
 * keeps its look from run to run.
 */
#include "image_host.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSize>

// The limit is in bytes, because handle() passes each picture's encoded size as its cost: 64 MiB
// in all.
ImageHost::ImageHost(std::function<QString(const QString &)> caption)
    : m_caption(std::move(caption)), m_cache(64 * 1024 * 1024)
{
}

bool ImageHost::handle(const HttpRequest &request, const Reply &reply)
{
    const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);
    QString kind, file;
    if (parts.size() == 3 && parts[0] == u"images") {
        kind = parts[1];
        file = parts[2];
    } else if (parts.size() >= 4 && parts[0] == u"t" && parts[1] == u"p") {
        // TMDB sizes, whatever prefix the client put in front: "p…" names are people.
        file = parts.last();
        // Only the first letter of the last part counts: /t/p/w500/b12.jpg is a backdrop, and a
        // letter other than p or b means a poster.
        kind = file.startsWith(u'p') ? QStringLiteral("portrait") : file.startsWith(u'b') ? QStringLiteral("backdrop")
                                                                                           : QStringLiteral("poster");
    } else {
        return false;
    }
    static const QStringList kinds = {"poster", "backdrop", "portrait", "logo", "theme"};
    // The last dot splits the file: "a.b.jpg" gives "a.b" and "jpg". Without a dot the name comes
    // out empty, which ends in the 404 below.
    const QString name = file.section(u'.', 0, -2);
    const QString ext = file.section(u'.', -1).toLower();
    if (!kinds.contains(kind) || name.isEmpty() || (ext != u"png" && ext != u"jpg" && ext != u"jpeg")) {
        reply(HttpResponse::error(404));
        return true;
    }
    const QByteArray format = ext == u"png" ? "PNG" : "JPEG";
    // The key keeps the extension, so the PNG and the JPEG of one name are cached apart.
    const QString key = kind + u'/' + file;
    QByteArray *cached = m_cache.object(key);
    if (!cached) {
        cached = new QByteArray(draw(kind, name, format));
        // insert() takes ownership and deletes the array at once if it costs more than the whole
        // cache. The pointer is therefore looked up again, and a null one makes the reply draw the
        // picture anew.
        m_cache.insert(key, cached, int(qMax<qsizetype>(1, cached->size())));
        cached = m_cache.object(key);
    }
    HttpResponse r;
    r.contentType = format == "PNG" ? "image/png" : "image/jpeg";
    r.body = cached ? *cached : draw(kind, name, format);
    r.addHeader("Cache-Control", "max-age=86400");
    reply(std::move(r));
    return true;
}

QByteArray ImageHost::draw(const QString &kind, const QString &name, const QByteArray &format) const
{
    const QByteArray digest = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Md5);
    // Scales a byte to 0..358 degrees: 128 gives 180.
    const int hue = (quint8(digest.at(0)) * 360) / 256;
    QSize size(300, 450);
    if (kind == u"backdrop")
        size = QSize(640, 360);
    else if (kind == u"portrait")
        size = QSize(220, 330);
    else if (kind == u"logo")
        size = QSize(200, 200);
    else if (kind == u"theme")
        size = QSize(1920, 1080);
    QImage image(size, format == "PNG" ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, size.width(), size.height());
    ground.setColorAt(0, QColor::fromHsv(hue, 150, kind == u"theme" ? 90 : 200));
    ground.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, kind == u"theme" ? 30 : 70));
    if (kind == u"logo") {
        image.fill(Qt::transparent);
        p.setBrush(ground);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(8, 8, size.width() - 16, size.height() - 16));
    } else {
        p.fillRect(image.rect(), ground);
        // A few soft shapes so pictures are told apart at a glance.
        p.setPen(Qt::NoPen);
        // Circle i takes its radius from digest byte i + 1 and its centre from bytes i + 5 and i +
        // 9, so bytes 1 to 12 of the 16 are used. At width 300 the radius is 100 plus 0 to 149.
        for (int i = 0; i < 4; ++i) {
            p.setBrush(QColor::fromHsv((hue + 90 * i) % 360, 120, 255, 40));
            const int r = size.width() / 3 + quint8(digest.at(i + 1)) % (size.width() / 2);
            p.drawEllipse(QPoint(quint8(digest.at(i + 5)) * size.width() / 256, quint8(digest.at(i + 9)) * size.height() / 256), r, r);
        }
    }
    p.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    QString label;
    // A theme keeps an empty label and so gets no text. m_caption is tested first because calling
    // an empty std::function throws.
    if (kind != u"theme") {
        label = name == u"brand" ? QStringLiteral("Tarvik") : m_caption ? m_caption(name) : QString();
        if (label.isEmpty())
            label = name.toUpper();
    }
    // Long titles get a smaller font so that they still fit on a poster.
    font.setPixelSize(qMax(12, size.width() / (label.size() > 14 ? 14 : 9)));
    p.setFont(font);
    p.drawText(image.rect().adjusted(10, 10, -10, -10), Qt::AlignCenter | Qt::TextWordWrap, label);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format.constData(), format == "JPEG" ? 80 : -1);
    return bytes;
}
