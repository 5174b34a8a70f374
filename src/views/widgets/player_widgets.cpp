/*
 * Paints the control bar's buttons, sliders and programme lines by hand and turns pointer input
 * into callbacks. Setters store what they are given and request a repaint but never call back, so
 * the owner can push player state in without it echoing as user input. Pointer handlers go the
 * other way: they convert a coordinate into a value and pass it to the callback if one is set. The
 * seek bar reports once, on release, while the volume slider reports throughout the drag. The
 * programme row and the live time line share paintLiveMark(), whose returned width tells them
 * where to continue.
 */
#include "views/widgets/player_widgets.h"

#include "repositories/player/player_rules.h"
#include "repositories/util/util_repository.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/asset_image.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// The drawn symbols, on a 24 x 24 grid.
void paintGlyph(QPainter &p, PlayerButton::Glyph glyph, const QRectF &box, const QColor &color)
{
    // The scaling below and the pen changes of single glyphs must not leak into the caller's
    // painter.
    p.save();
    p.translate(box.topLeft());
    // Line widths scale with the grid as well: a 2.0 stroke is 4 pixels wide in a 48 pixel box.
    p.scale(box.width() / 24.0, box.height() / 24.0);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(color);
    p.setPen(Qt::NoPen);
    QPen stroke(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Relies on the brush set and the pen removed above, so it has to run before a case switches
    // to the stroke pen.
    const auto triangle = [&](QPointF a, QPointF b, QPointF c) {
        QPainterPath path;
        path.moveTo(a);
        path.lineTo(b);
        path.lineTo(c);
        path.closeSubpath();
        p.drawPath(path);
    };
    using G = PlayerButton::Glyph;
    switch (glyph) {
    case G::Play:
        triangle({7, 4}, {20, 12}, {7, 20});
        break;
    case G::Pause:
        p.drawRoundedRect(QRectF(6, 4, 4, 16), 1, 1);
        p.drawRoundedRect(QRectF(14, 4, 4, 16), 1, 1);
        break;
    case G::Previous:
        p.drawRect(QRectF(5, 5, 2.5, 14));
        triangle({19, 5}, {8.5, 12}, {19, 19});
        break;
    case G::Next:
        p.drawRect(QRectF(16.5, 5, 2.5, 14));
        triangle({5, 5}, {15.5, 12}, {5, 19});
        break;
    case G::Rewind:
        triangle({12, 6}, {3, 12}, {12, 18});
        triangle({21, 6}, {12, 12}, {21, 18});
        break;
    case G::Forward:
        triangle({3, 6}, {12, 12}, {3, 18});
        triangle({12, 6}, {21, 12}, {12, 18});
        break;
    case G::Audio: {
        // A pair of beamed notes.
        p.drawEllipse(QRectF(4, 15, 6, 5));
        p.drawEllipse(QRectF(14, 13, 6, 5));
        p.setPen(stroke);
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(9.2, 17), QPointF(9.2, 6));
        p.drawLine(QPointF(19.2, 15), QPointF(19.2, 4));
        p.drawLine(QPointF(9.2, 6), QPointF(19.2, 4));
        p.drawLine(QPointF(9.2, 9), QPointF(19.2, 7));
        break;
    }
    case G::Subtitles: {
        p.setPen(stroke);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(3, 5, 18, 14), 2.5, 2.5);
        p.drawLine(QPointF(6.5, 11), QPointF(11, 11));
        p.drawLine(QPointF(13, 11), QPointF(17.5, 11));
        p.drawLine(QPointF(6.5, 15), QPointF(14, 15));
        break;
    }
    case G::Settings: {
        QPainterPath gear;
        const QPointF c(12, 12);
        // Eight teeth, 45 degrees apart. Each starts at radius 6, inside the disc of radius 7.2,
        // so that no gap shows between tooth and disc.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4.0;
            const QPointF dir(std::cos(a), std::sin(a));
            const QPointF side(-dir.y(), dir.x());
            QPainterPath tooth;
            tooth.moveTo(c + dir * 6 + side * 1.8);
            tooth.lineTo(c + dir * 10 + side * 1.6);
            tooth.lineTo(c + dir * 10 - side * 1.6);
            tooth.lineTo(c + dir * 6 - side * 1.8);
            tooth.closeSubpath();
            gear.addPath(tooth);
        }
        gear.addEllipse(c, 7.2, 7.2);
        // With the default odd-even rule the places where teeth and disc overlap would come out
        // empty.
        gear.setFillRule(Qt::WindingFill);
        QPainterPath hole;
        hole.addEllipse(c, 3, 3);
        // Subtracting the hole, instead of painting over it, lets whatever is behind the button
        // show through.
        p.drawPath(gear.simplified().subtracted(hole));
        break;
    }
    case G::VolumeUp:
    case G::VolumeDown: {
        QPainterPath speaker;
        speaker.moveTo(3, 9);
        speaker.lineTo(7, 9);
        speaker.lineTo(12, 4.5);
        speaker.lineTo(12, 19.5);
        speaker.lineTo(7, 15);
        speaker.lineTo(3, 15);
        speaker.closeSubpath();
        p.drawPath(speaker);
        p.setPen(stroke);
        p.drawLine(QPointF(15, 12), QPointF(21, 12));
        // Both glyphs share the horizontal bar, which alone reads as a minus; the vertical one
        // makes it a plus.
        if (glyph == G::VolumeUp)
            p.drawLine(QPointF(18, 9), QPointF(18, 15));
        break;
    }
    case G::ListDown: {
        p.setPen(QPen(color, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath chevron;
        chevron.moveTo(5, 9);
        chevron.lineTo(12, 16);
        chevron.lineTo(19, 9);
        p.drawPath(chevron);
        break;
    }
    case G::None:
        break;
    }
    p.restore();
}

} // namespace

// Draws the badge with its top left corner at the given point and returns its width rounded up to
// whole pixels, so that text placed after it cannot overlap. The painter's font, pen and brush are
// restored for the caller.
int paintLiveMark(QPainter &painter, const QPointF &topLeft)
{
    QFont font = AppFonts::textDarkTheme().bodySmall;
    font.setWeight(QFont::Medium);
    const QFontMetricsF fm(font);
    // Leaves 7 pixels on each side of the word and 2 above and below. ProgrammeRow::paintEvent()
    // repeats these amounts to reserve room, so change them together.
    const QRectF box(topLeft, QSizeF(fm.horizontalAdvance(QStringLiteral("Live")) + 14, fm.height() + 4));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppStyle::dangerColor);
    painter.drawRoundedRect(box, 4, 4);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(box, Qt::AlignCenter, QStringLiteral("Live"));
    painter.restore();
    return int(std::ceil(box.width()));
}

// ---------------------------------------------------------------- PlayerButton

PlayerButton::PlayerButton(Glyph glyph, int size, QWidget *parent)
    : QWidget(parent)
    , m_glyph(glyph)
    , m_size(size)
{
    // The button never takes Qt's keyboard focus. Its highlight comes from setFocused(), which
    // leaves the key events with whichever widget has the real focus.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(size, size);
}

// A picture button is a glyph button without a glyph; paintEvent() prefers the asset whenever its
// name is not empty.
PlayerButton::PlayerButton(const QString &assetName, int size, QWidget *parent)
    : PlayerButton(Glyph::None, size, parent)
{
    m_asset = assetName;
}

void PlayerButton::setGlyph(Glyph glyph)
{
    if (glyph == m_glyph)
        return;
    m_glyph = glyph;
    update();
}

void PlayerButton::setAsset(const QString &assetName)
{
    if (assetName == m_asset)
        return;
    m_asset = assetName;
    update();
}

void PlayerButton::setFocused(bool focused)
{
    if (focused == m_focused)
        return;
    m_focused = focused;
    update();
}

// Runs the tap action for a mouse click and for callers that trigger the button from code. Without
// an action it does nothing.
void PlayerButton::activate()
{
    if (m_onTap)
        m_onTap();
}

void PlayerButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_hover || m_focused) {
        p.setPen(Qt::NoPen);
        // Hover and focus can hold together; the stronger hover tint wins then, and the focus ring
        // is still drawn over it.
        p.setBrush(QColor(255, 255, 255, m_hover ? 40 : 24));
        p.drawEllipse(r);
    }
    if (m_focused) {
        p.setPen(QPen(AppStyle::focusColor, AppStyle::focusBorderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(1, 1, -1, -1));
    }
    const QColor color = m_focused ? AppStyle::focusColor : QColor(Qt::white);
    // A fifth of the size stays free on each side, so a 40 pixel button has a 24 pixel symbol box.
    const double inset = m_size * 0.2;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (!m_asset.isEmpty()) {
        const QPixmap pixmap = AssetImage::pixmap(m_asset, box.size().toSize(), devicePixelRatioF(), color);
        // Centred by its logical size, because the pixmap may not fill the box exactly and has
        // more physical pixels on a dense screen.
        const QSizeF size = pixmap.deviceIndependentSize();
        p.drawPixmap(QPointF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2), pixmap);
    } else {
        paintGlyph(p, m_glyph, box, color);
    }
}

void PlayerButton::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void PlayerButton::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

void PlayerButton::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from the parent and makes the matching release arrive here.
    event->accept();
}

void PlayerButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap happens on release and only inside the button, so sliding off before letting go
    // cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    event->accept();
}

// ---------------------------------------------------------------- PlayerSeekBar

PlayerSeekBar::PlayerSeekBar(const PlayerControlsTheme &theme, QWidget *parent)
    : QWidget(parent)
    , m_theme(theme)
    , m_hoverAnimation(new QVariantAnimation(this))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // Room for the largest hover state plus 6 pixels, so the growing thumb and bar are not cut off
    // and the layout does not shift.
    setMinimumHeight(int(std::ceil(std::max(theme.thumbHoverSize, theme.seekBarHoverHeight))) + 6);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_hoverAnimation->setDuration(theme.animationMs);
    // m_hover runs from 0 to 1 and is the blend factor for bar height and thumb size in
    // paintEvent().
    QObject::connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_hover = value.toDouble();
        update();
    });
}

// Takes seconds; buffered is the length of the read-ahead beyond the position, not a point on the
// time line. The new values are always stored, even when no repaint follows.
void PlayerSeekBar::setTimes(double position, double duration, double buffered)
{
    if (position == m_position && duration == m_duration && buffered == m_buffered)
        return;
    // Over the video, any redraw of a child composes the whole control layer again. A seek or new
    // media shows at once; playing on redraws only when the whole second turns, together with the
    // time labels (one composition a second instead of one per change), and only if a drawn edge
    // moved by a pixel. Paused, the growing read-ahead still shows.
    const bool jump = duration != m_duration || std::abs(position - m_position) > 1.0;
    const bool secondTurned = std::floor(position) != std::floor(m_position);
    const bool playing = position != m_position;
    m_position = position;
    m_duration = duration;
    m_buffered = buffered;
    const QPoint edges = drawnEdges();
    // On a 600 pixel track an hour of video moves one pixel in 6 seconds, so most one-second
    // updates end here.
    if (edges == m_drawnEdges && !jump)
        return;
    // When playback moved within the same second, m_drawnEdges stays as it was. The difference
    // therefore remains pending and is drawn once the second turns.
    if (jump || secondTurned || !playing) {
        m_drawnEdges = edges;
        update();
    }
}

// Uses the point as a pair: x is the end of the played part, y the end of the buffered part, both
// in whole pixels from the track's start. An unknown duration gives 0 for both.
QPoint PlayerSeekBar::drawnEdges() const
{
    const double width = trackRect().width();
    const auto pixel = [&](double seconds) {
        return m_duration > 0 ? int(std::lround(width * std::clamp(seconds / m_duration, 0.0, 1.0))) : 0;
    };
    return QPoint(pixel(m_position), pixel(m_position + m_buffered));
}

// The padding of half the largest thumb plus 1 keeps the thumb inside the widget at both ends.
// With a 16 pixel thumb, a 300 pixel widget has a track of 282 starting at 9.
QRectF PlayerSeekBar::trackRect() const
{
    const double pad = m_theme.thumbHoverSize / 2.0 + 1;
    return QRectF(pad, 0, std::max(1.0, width() - 2 * pad), height());
}

// The inverse of the painted position. Points beyond the track clamp to its ends, so dragging past
// the right end gives the full duration.
double PlayerSeekBar::secondsAt(int x) const
{
    const QRectF track = trackRect();
    const double share = std::clamp((x - track.left()) / track.width(), 0.0, 1.0);
    return share * std::max(0.0, m_duration);
}

void PlayerSeekBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const double h = m_theme.seekBarHeight + (m_theme.seekBarHoverHeight - m_theme.seekBarHeight) * m_hover;
    const QRectF bar(track.left(), track.center().y() - h / 2, track.width(), h);
    // During a drag the pointer's target is shown. Updates from setTimes() are still stored but do
    // not pull the thumb away.
    const double shown = m_dragging ? m_dragSeconds : m_position;
    const auto share = [&](double seconds) {
        return m_duration > 0 ? std::clamp(seconds / m_duration, 0.0, 1.0) : 0.0;
    };
    p.setPen(Qt::NoPen);
    p.setBrush(m_theme.remainingColor);
    // Three layers from back to front: the whole bar, then the part up to the end of the buffer,
    // then the played part. Each covers the start of the one before.
    p.drawRoundedRect(bar, h / 2, h / 2);
    p.setBrush(m_theme.bufferedColor);
    p.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * share(shown + m_buffered), h), h / 2, h / 2);
    p.setBrush(m_theme.playedColor);
    const double played = bar.width() * share(shown);
    p.drawRoundedRect(QRectF(bar.left(), bar.top(), played, h), h / 2, h / 2);
    const double thumb = m_theme.thumbSize + (m_theme.thumbHoverSize - m_theme.thumbSize) * m_hover;
    // Skips an invisible thumb, so a theme with a thumb size of 0 shows one only while hovered.
    if (thumb > 0.5) {
        p.setBrush(m_theme.thumbColor);
        p.drawEllipse(QPointF(bar.left() + played, bar.center().y()), thumb / 2, thumb / 2);
    }
}

void PlayerSeekBar::enterEvent(QEnterEvent *)
{
    m_hoverAnimation->stop();
    // Starting from the current blend instead of 0 avoids a jump when the pointer returns while
    // the bar is still shrinking.
    m_hoverAnimation->setStartValue(m_hover);
    m_hoverAnimation->setEndValue(1.0);
    m_hoverAnimation->start();
}

void PlayerSeekBar::leaveEvent(QEvent *)
{
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_hover);
    m_hoverAnimation->setEndValue(0.0);
    m_hoverAnimation->start();
}

void PlayerSeekBar::mousePressEvent(QMouseEvent *event)
{
    // Without a duration there is nothing to seek to. As m_dragging stays false, the following
    // move and release do nothing either.
    if (event->button() != Qt::LeftButton || m_duration <= 0) {
        event->accept();
        return;
    }
    m_dragging = true;
    m_dragSeconds = secondsAt(event->position().toPoint().x());
    update();
    event->accept();
}

void PlayerSeekBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_dragSeconds = secondsAt(event->position().toPoint().x());
        update();
    }
    event->accept();
}

void PlayerSeekBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging) {
        m_dragging = false;
        m_dragSeconds = secondsAt(event->position().toPoint().x());
        // Keeps the thumb at the chosen place after the drag ends, until setTimes() brings the
        // next position.
        m_position = m_dragSeconds;
        update();
        // The only point where a seek is reported, so dragging across the bar causes one seek and
        // not one for each move.
        if (m_onSeek)
            m_onSeek(m_dragSeconds);
    }
    event->accept();
}

// ---------------------------------------------------------------- VolumeSlider

VolumeSlider::VolumeSlider(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(28);
    setMinimumHeight(80);
}

// For values coming from outside; m_onChange is not called. Out-of-range shares are clamped to 0
// to 1.
void VolumeSlider::setValue(double share)
{
    share = std::clamp(share, 0.0, 1.0);
    if (share == m_value)
        return;
    m_value = share;
    update();
}

void VolumeSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double x = width() / 2.0;
    // The 8 pixels left free above and below hold the knob of radius 7 at either end. setFromY()
    // uses the same margins.
    const QRectF track(x - 2, 8, 4, height() - 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(track, 2, 2);
    const double filled = track.height() * m_value;
    p.setBrush(Qt::white);
    // Grows upwards from the bottom, because y increases downwards while a larger value has to
    // stand higher.
    p.drawRoundedRect(QRectF(track.left(), track.bottom() - filled, track.width(), filled), 2, 2);
    p.drawEllipse(QPointF(x, track.bottom() - filled), 7, 7);
}

// Maps the pointer to a share, 1 at the top and 0 at the bottom. In a slider 116 high the track
// runs from 8 to 108, so y = 33 gives 75 / 100 = 0.75.
void VolumeSlider::setFromY(int y)
{
    const double top = 8;
    const double bottom = height() - 8;
    const double share = std::clamp((bottom - y) / std::max(1.0, bottom - top), 0.0, 1.0);
    m_value = share;
    update();
    if (m_onChange)
        m_onChange(share);
}

void VolumeSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        setFromY(event->position().toPoint().y());
    event->accept();
}

void VolumeSlider::mouseMoveEvent(QMouseEvent *event)
{
    // A move event carries no single triggering button, so the set of held buttons has to be
    // tested.
    if (event->buttons() & Qt::LeftButton)
        setFromY(event->position().toPoint().y());
    event->accept();
}

// ---------------------------------------------------------------- ProgrammeRow

ProgrammeRow::ProgrammeRow(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(26);
}

// A missing programme becomes an empty text, which leaves that side of the row blank. Titles
// arrive Base64 encoded and are decoded here.
static QString programmeText(const ProgramModelPtr &program)
{
    if (!program)
        return {};
    UtilRepository util;
    return util.getProgramTime(program->start) + QStringLiteral("   ") + UtilRepository::decodeBase64(program->title);
}

void ProgrammeRow::setProgrammes(const ProgramModelPtr &current, const ProgramModelPtr &next, const QString &resolution,
                                 qint64 nowSeconds)
{
    m_leftText = programmeText(current);
    m_rightText = programmeText(next);
    // On-air state is fixed at the time passed in and not checked again while painting, so the
    // marks change only with another call. The null test has to come before the dereference.
    m_leftLive = current && PlayerRules::isOnAir(*current, nowSeconds);
    m_rightLive = next && PlayerRules::isOnAir(*next, nowSeconds);
    m_resolution = resolution;
    update();
}

void ProgrammeRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont font = AppFonts::textDarkTheme().titleSmall;
    const QFont small = AppFonts::textDarkTheme().bodySmall;
    const QFontMetrics fm(font);
    // Each side ends 8 pixels short of the middle, which leaves a 16 pixel gap between the two
    // texts.
    const int half = width() / 2 - 8;
    // Centres the mark, whose height is the small font's height plus 4, just as paintLiveMark()
    // computes it.
    const int markTop = (height() - (QFontMetrics(small).height() + 4)) / 2;
    // Left: [Live] [resolution] text
    int x = 0;
    // The resolution belongs to the live mark, so a programme that is not on air shows its text
    // alone.
    if (m_leftLive) {
        x += paintLiveMark(p, QPointF(x, markTop)) + 8;
        if (!m_resolution.isEmpty()) {
            p.setFont(small);
            p.setPen(AppStyle::dimTextColor);
            const int w = QFontMetrics(small).horizontalAdvance(m_resolution);
            p.drawText(QRect(x, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, m_resolution);
            x += w + 8;
        }
    }
    p.setFont(font);
    p.setPen(Qt::white);
    // The text gets what the mark and resolution left of the half; in a very narrow row that is
    // clamped to 0 instead of going negative.
    p.drawText(QRect(x, 0, std::max(0, half - x), height()), Qt::AlignVCenter | Qt::AlignLeft,
               fm.elidedText(m_leftText, Qt::ElideRight, std::max(0, half - x)));
    // Right: text [Live] [resolution], right-aligned
    int right = width();
    // This side is laid out from the right edge inwards: resolution first, then the mark, then the
    // text in front of them.
    if (m_rightLive) {
        if (!m_resolution.isEmpty()) {
            p.setFont(small);
            p.setPen(AppStyle::dimTextColor);
            const int w = QFontMetrics(small).horizontalAdvance(m_resolution);
            right -= w;
            p.drawText(QRect(right, 0, w, height()), Qt::AlignVCenter | Qt::AlignLeft, m_resolution);
            right -= 8;
        }
        QFont markFont = small;
        markFont.setWeight(QFont::Medium);
        // The mark is drawn from its left edge, so its width must be known beforehand. Font weight
        // and padding repeat those of paintLiveMark().
        right -= QFontMetrics(markFont).horizontalAdvance(QStringLiteral("Live")) + 14;
        paintLiveMark(p, QPointF(right, markTop));
        right -= 8;
    }
    // In a row 600 wide half is 292, so without a mark the text may use 600 - 308 = 292 pixels.
    // Mark and resolution reduce that.
    const int room = std::max(0, right - (width() - half));
    p.setFont(font);
    p.setPen(AppStyle::dimTextColor);
    p.drawText(QRect(right - room, 0, room, height()), Qt::AlignVCenter | Qt::AlignRight,
               fm.elidedText(m_rightText, Qt::ElideRight, room));
}

// ---------------------------------------------------------------- LiveTimeLine

LiveTimeLine::LiveTimeLine(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(34);
}

// Selects the variant with start and stop labels. The share is clamped, so a programme running
// over its end shows a full line: at 0.25 a 400 pixel line is filled for 100.
void LiveTimeLine::setProgramme(double elapsedShare, const QString &start, const QString &stop)
{
    m_mode = Mode::Programme;
    m_elapsed = std::clamp(elapsedShare, 0.0, 1.0);
    m_start = start;
    m_stop = stop;
    update();
}

// For a live channel shown without programme times: the mark, the resolution if it is known, and a
// solid line below.
void LiveTimeLine::setLiveOnly(const QString &resolution)
{
    m_mode = Mode::LiveOnly;
    m_resolution = resolution;
    update();
}

void LiveTimeLine::setFullLine()
{
    m_mode = Mode::FullLine;
    update();
}

// Draws only the variant chosen by the last setter. Texts stored for another mode may still be
// there but are not used.
void LiveTimeLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont small = AppFonts::textDarkTheme().bodySmall;
    p.setPen(Qt::NoPen);
    switch (m_mode) {
    case Mode::Programme: {
        const QRectF line(0, 4, width(), 3);
        p.setBrush(QColor(255, 255, 255, 80));
        p.drawRect(line);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0, 4, width() * m_elapsed, 3));
        p.setFont(small);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 10, width() / 2, height() - 10), Qt::AlignLeft | Qt::AlignVCenter, m_start);
        p.drawText(QRect(width() / 2, 10, width() / 2, height() - 10), Qt::AlignRight | Qt::AlignVCenter, m_stop);
        break;
    }
    case Mode::LiveOnly: {
        int x = paintLiveMark(p, QPointF(0, 2)) + 8;
        if (!m_resolution.isEmpty()) {
            p.setFont(small);
            p.setPen(AppStyle::dimTextColor);
            p.drawText(QRect(x, 0, width() - x, 22), Qt::AlignLeft | Qt::AlignVCenter, m_resolution);
        }
        // The text drawing above may have left a pen set, which would put an outline around the
        // line.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0, height() - 6, width(), 3));
        break;
    }
    case Mode::FullLine:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(0, height() / 2.0 - 1.5, width(), 3));
        break;
    }
}
