/*
 * Keeps the settings as one flat list of header, radio and slider rows, and uses that list for
 * painting, hit testing and key navigation. A change to a value rebuilds the list, and buildRows()
 * ends in layoutRows() because fresh rows have no rectangles yet. Radio choices are not stored
 * here: choose() hands the value to a callback, and the mark moves once setValues() brings the new
 * state back. The subtitle size differs, since the slider changes its own copy first and then
 * reports it.
 */
#include "views/widgets/player_side_panel.h"

#include "l10n/app_localizations.h"
#include "repositories/player/player_rules.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/asset_image.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// Unscaled sizes in logical pixels. The thirteen rows add up to 4 * 40 + 8 * 38 + 44 = 508, so a
// panel at least 548 high, padding included, shows them at full size.
constexpr int kPadding = 20;
constexpr int kHeaderHeight = 40;
constexpr int kRowHeight = 38;
constexpr int kSliderHeight = 44;

// The result is stored in the rows, so text looked up after a language change appears only with
// the next buildRows().
QString l10nText(const char *key)
{
    return appLocalizations().text(QString::fromLatin1(key));
}

} // namespace

PlayerSidePanel::PlayerSidePanel(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setLayoutDirection(Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    // Move events are needed without a pressed button too, because mouseMoveEvent() uses them to
    // notice that a slider drag is over.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    // Gives the panel a complete list and a valid focused row even before the first setValues().
    buildRows();
}

// Takes over the owner's state without calling any action, so it can be used from inside a
// callback. The rows are rebuilt because the size appears in a header's label and in the slider
// row's value.
void PlayerSidePanel::setValues(double rate, int corner, double subtitleSize, int aspect)
{
    m_rate = rate;
    m_corner = corner;
    // Shown as stored (the default 40 lies between two steps); moving the slider snaps it.
    m_size = std::clamp(subtitleSize, PlayerRules::subtitleSizeMin, PlayerRules::subtitleSizeMax);
    m_aspect = aspect;
    buildRows();
    update();
}

// Every build yields the same kinds in the same order, so m_focus, a plain index, stays on the
// same row across rebuilds. Adding a row conditionally would break that.
void PlayerSidePanel::buildRows()
{
    m_rows.clear();
    m_rows.push_back({Kind::Header, l10nText("play_speed")});
    for (double rate : {0.5, 1.0, 2.0})
        m_rows.push_back({Kind::Rate, QStringLiteral("x") + QString::number(rate, 'f', 1), rate});
    m_rows.push_back({Kind::Header, l10nText("pip_position")});
    // The value is the corner number passed to onCorner, and it also selects the rotation of the
    // picture in paintEvent().
    m_rows.push_back({Kind::Corner, l10nText("pip_bottom_right"), 0});
    m_rows.push_back({Kind::Corner, l10nText("pip_top_right"), 1});
    m_rows.push_back({Kind::Corner, l10nText("pip_top_left"), 2});
    m_rows.push_back({Kind::Header, l10nText("subtitel_size") + QStringLiteral(" (") + QString::number(qRound(m_size))
                                        + QStringLiteral(")")});
    m_rows.push_back({Kind::Size, QString(), m_size});
    m_rows.push_back({Kind::Header, l10nText("aspect_rate")});
    m_rows.push_back({Kind::Aspect, QStringLiteral("16 : 9"), 0});
    m_rows.push_back({Kind::Aspect, QStringLiteral("4 : 3"), 1});
    // Index 0 is a header and cannot hold the focus, so the initial -1 becomes 1, the first speed
    // row.
    if (m_focus < 0 || m_focus >= int(m_rows.size()) || m_rows[m_focus].kind == Kind::Header)
        m_focus = 1;
    layoutRows();
}

// Gives each row its rectangle, from which painting and hit testing both work. At height 400 the
// scale is 360 / 508, about 0.709, giving headers of 28, radio rows of 26 and a slider row of 31.
void PlayerSidePanel::layoutRows()
{
    // Rows shrink evenly when the window is short (the 4 : 3 and 16 : 9 windows both fit).
    int natural = 0;
    for (const Row &row : m_rows)
        natural += row.kind == Kind::Header ? kHeaderHeight : row.kind == Kind::Size ? kSliderHeight : kRowHeight;
    const double scale = std::min(1.0, double(height() - 2 * kPadding) / std::max(1, natural));
    // Centres the block vertically when there is room: at height 720 the rows start at (720 - 508)
    // / 2 = 106. A short panel starts at the padding instead.
    double y = std::max(kPadding, (height() - int(natural * scale)) / 2);
    for (Row &row : m_rows) {
        const int h = int((row.kind == Kind::Header ? kHeaderHeight : row.kind == Kind::Size ? kSliderHeight
                                                                                              : kRowHeight)
                          * scale);
        row.rect = QRect(kPadding, int(y), width() - 2 * kPadding, h);
        // Advancing by the truncated height keeps neighbouring rectangles touching, and the lost
        // fractions end up as spare pixels at the bottom.
        y += h;
    }
}

void PlayerSidePanel::resizeEvent(QResizeEvent *)
{
    layoutRows();
}

// A rate that is not offered, such as 1.25, leaves all speed rows unmarked. Rates are compared
// with a tolerance because they are floating point.
bool PlayerSidePanel::isChecked(const Row &row) const
{
    switch (row.kind) {
    case Kind::Rate: return std::abs(row.value - m_rate) < 1e-6;
    case Kind::Corner: return int(row.value) == m_corner;
    case Kind::Aspect: return int(row.value) == m_aspect;
    default: return false;
    }
}

void PlayerSidePanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(12, 16, 24, 235));
    p.setPen(QColor(255, 255, 255, 40));
    p.drawLine(0, 0, 0, height());
    const AppFonts &fonts = AppFonts::textDarkTheme();
    for (int i = 0; i < int(m_rows.size()); ++i) {
        const Row &row = m_rows[i];
        // The highlight needs the widget's keyboard focus as well, so the remembered row is not
        // marked while keys go elsewhere.
        const bool focused = i == m_focus && hasFocus();
        if (row.kind == Kind::Header) {
            p.setFont(fonts.titleMedium);
            p.setPen(Qt::white);
            p.drawText(row.rect.adjusted(0, 0, 0, -4), Qt::AlignLeft | Qt::AlignBottom,
                       QFontMetrics(fonts.titleMedium).elidedText(row.label, Qt::ElideRight, row.rect.width()));
            continue;
        }
        if (focused) {
            p.setPen(QPen(AppStyle::focusColor, AppStyle::focusBorderWidth));
            p.setBrush(QColor(255, 255, 255, 20));
            p.drawRoundedRect(QRectF(row.rect).adjusted(1, 2, -1, -2), 8, 8);
        }
        if (row.kind == Kind::Size) {
            const int valueWidth = 36;
            // The inset of 10 and the 30 + 36 taken off the width must match setSizeFromX(),
            // otherwise the knob would not sit under the pointer. A row 300 wide has a track of
            // 234.
            const QRectF track(row.rect.left() + 10, row.rect.center().y() - 2,
                               row.rect.width() - 30 - valueWidth, 4);
            // setValues() clamps the size to the same limits, which keeps the share within 0 to 1
            // and the knob on the track.
            const double share = (m_size - PlayerRules::subtitleSizeMin)
                / (PlayerRules::subtitleSizeMax - PlayerRules::subtitleSizeMin);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 70));
            p.drawRoundedRect(track, 2, 2);
            p.setBrush(Qt::white);
            p.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * share, 4), 2, 2);
            for (int s = 0; s <= PlayerRules::subtitleSizeSteps; ++s) {
                const double x = track.left() + track.width() * s / PlayerRules::subtitleSizeSteps;
                p.drawEllipse(QPointF(x, track.center().y()), 1.5, 1.5);
            }
            p.setBrush(focused ? AppStyle::focusColor : QColor(Qt::white));
            p.drawEllipse(QPointF(track.left() + track.width() * share, track.center().y()), 8, 8);
            p.setFont(fonts.bodyMedium);
            p.setPen(Qt::white);
            p.drawText(QRect(int(track.right()) + 10, row.rect.top(), valueWidth, row.rect.height()),
                       Qt::AlignVCenter | Qt::AlignRight, QString::number(qRound(m_size)));
            continue;
        }
        // A radio row: the circle, an optional corner picture, the label.
        const bool checked = isChecked(row);
        const QPointF c(row.rect.left() + 18, row.rect.center().y());
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(checked || focused ? (focused ? AppStyle::focusColor : QColor(Qt::white))
                                         : QColor(255, 255, 255, 170), 2));
        p.drawEllipse(c, 8, 8);
        if (checked) {
            p.setPen(Qt::NoPen);
            p.setBrush(focused ? AppStyle::focusColor : QColor(Qt::white));
            p.drawEllipse(c, 4, 4);
        }
        int x = row.rect.left() + 38;
        if (row.kind == Kind::Corner) {
            // One picture serves all corners by being turned. The mask with 3 keeps the index
            // inside the four entries.
            static const int turns[] = {90, 0, -90, 180};
            QPixmap icon = AssetImage::pixmap(QStringLiteral("pip_position.png"), QSize(25, 25), devicePixelRatioF(),
                                              QColor(255, 255, 255, 178));
            icon = icon.transformed(QTransform().rotate(turns[int(row.value) & 3]), Qt::SmoothTransformation);
            // Makes the size read below count in logical pixels, which the centring in the 25
            // pixel slot relies on.
            icon.setDevicePixelRatio(devicePixelRatioF());
            const QSizeF size = icon.deviceIndependentSize();
            p.drawPixmap(QPointF(x + (25 - size.width()) / 2, c.y() - size.height() / 2), icon);
            x += 33;
        }
        p.setFont(fonts.bodyLarge);
        p.setPen(focused ? AppStyle::focusColor : QColor(Qt::white));
        p.drawText(QRect(x, row.rect.top(), row.rect.right() - x, row.rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(fonts.bodyLarge).elidedText(row.label, Qt::ElideRight, row.rect.right() - x));
    }
}

// Reports the value of a radio row and then closes the panel. Headers and the slider row return
// early, so Enter on the slider leaves the panel open.
void PlayerSidePanel::choose(int index)
{
    if (index < 0 || index >= int(m_rows.size()))
        return;
    // A copy, because a callback may lead to setValues(), which rebuilds m_rows and would leave a
    // reference dangling.
    const Row row = m_rows[index];
    switch (row.kind) {
    case Kind::Rate:
        if (m_actions.onRate)
            m_actions.onRate(row.value);
        break;
    case Kind::Corner:
        if (m_actions.onCorner)
            m_actions.onCorner(int(row.value));
        break;
    case Kind::Aspect:
        if (m_actions.onAspect)
            m_actions.onAspect(int(row.value));
        break;
    default:
        return;
    }
    // Any radio choice closes the panel.
    if (m_actions.onClose)
        m_actions.onClose();
}

void PlayerSidePanel::chooseFocused()
{
    choose(m_focus);
}

// Steps over headers and stops at the ends without wrapping. From row 3 down, header 4 is skipped
// and row 5 gets the focus; from row 1 up, only header 0 is left, so the focus stays.
void PlayerSidePanel::moveFocus(int delta)
{
    int index = m_focus;
    do {
        index += delta;
    } while (index >= 0 && index < int(m_rows.size()) && m_rows[index].kind == Kind::Header);
    if (index >= 0 && index < int(m_rows.size())) {
        m_focus = index;
        update();
    }
}

void PlayerSidePanel::keyPressEvent(QKeyEvent *event)
{
    // A held key acts once. The repeats are still accepted so that they do not travel on to the
    // parent widget.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    const bool onSlider = m_focus >= 0 && m_focus < int(m_rows.size()) && m_rows[m_focus].kind == Kind::Size;
    const double step = (PlayerRules::subtitleSizeMax - PlayerRules::subtitleSizeMin) / PlayerRules::subtitleSizeSteps;
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Back:
        if (m_actions.onClose)
            m_actions.onClose();
        break;
    case Qt::Key_Up:
    case Qt::Key_Backtab:
        moveFocus(-1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Tab:
        moveFocus(1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (onSlider) {
            // To the neighbouring step (the stored size may lie between two).
            const double at = (m_size - PlayerRules::subtitleSizeMin) / step;
            // Counted in steps, a size at 2.5 goes right to 3 and left to 2, while one at exactly
            // 3 goes to 4 or 2. The 1e-9 keeps a rounding error such as 2.9999999999 from counting
            // as below step 3.
            const double index = event->key() == Qt::Key_Right ? std::floor(at + 1e-9) + 1 : std::ceil(at - 1e-9) - 1;
            const double next = PlayerRules::snapSubtitleSize(PlayerRules::subtitleSizeMin + index * step);
            // A key press that leaves the size as it was neither rebuilds nor reports.
            if (next != m_size) {
                m_size = next;
                buildRows();
                update();
                if (m_actions.onSubtitleSize)
                    m_actions.onSubtitleSize(m_size);
            }
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        chooseFocused();
        break;
    default:
        break;
    }
    // Unhandled keys are accepted too, so none reaches the control bar's own key handling while
    // the panel has the focus.
    event->accept();
}

// Returns -1 for headers and for the space around the rows, so a click there changes nothing.
int PlayerSidePanel::rowAt(const QPoint &point) const
{
    for (int i = 0; i < int(m_rows.size()); ++i) {
        if (m_rows[i].kind != Kind::Header && m_rows[i].rect.contains(point))
            return i;
    }
    return -1;
}

void PlayerSidePanel::setSizeFromX(int x)
{
    for (const Row &row : m_rows) {
        if (row.kind != Kind::Size)
            continue;
        // The painted track's geometry again: with the row at 20 and 300 wide, the track starts at
        // 30 and is 234 wide, so x = 147 gives a share of 0.5. The lower bound of 1 avoids
        // dividing by zero in a very narrow panel.
        const double left = row.rect.left() + 10;
        const double width = row.rect.width() - 30 - 36;
        const double share = std::clamp((x - left) / std::max(1.0, width), 0.0, 1.0);
        const double next = PlayerRules::snapSubtitleSize(
            PlayerRules::subtitleSizeMin + share * (PlayerRules::subtitleSizeMax - PlayerRules::subtitleSizeMin));
        if (next != m_size) {
            m_size = next;
            buildRows();
            update();
            if (m_actions.onSubtitleSize)
                m_actions.onSubtitleSize(m_size);
        }
    }
}

void PlayerSidePanel::mousePressEvent(QMouseEvent *event)
{
    const int index = rowAt(event->position().toPoint());
    if (index >= 0) {
        m_focus = index;
        if (m_rows[index].kind == Kind::Size) {
            // The drag begins with the press itself, so a plain click on the track already moves
            // the knob.
            m_dragging = true;
            setSizeFromX(event->position().toPoint().x());
        } else {
            choose(index);
            return;
        }
    }
    event->accept();
}

void PlayerSidePanel::mouseMoveEvent(QMouseEvent *event)
{
    // No release handler exists: the first move without the left button ends the drag.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        setSizeFromX(event->position().toPoint().x());
    else
        m_dragging = false;
    event->accept();
}
