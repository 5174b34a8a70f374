/*
 * Shows one channel as a column: a black slot for the player, the name, programme rows and two
 * buttons. Data flows one way: show() pushes the channel and its programmes into the child
 * widgets, which keep their own copy of the texts and repaint from it. Clicks travel back through
 * callbacks that may be unset; those on the slot are caught by an event filter. The painted
 * widgets mirror their rectangles by hand for right-to-left layouts.
 */
#include "views/channels/preview_pane.h"

#include "l10n/app_localizations.h"
#include "repositories/util/util_repository.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "views/channels/live_icons.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

// ---------------------------------------------------------------- ProgramItem

ProgramItem::ProgramItem(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(30);
}

// Prepares both texts here so that repaints needn't format times or decode the title, which
// arrives as base64. A null program empties the row, and paintEvent then draws nothing.
void ProgramItem::setProgram(const ProgramModelPtr &program, bool current)
{
    m_program = program;
    m_current = current;
    if (program) {
        const UtilRepository &util = locator<UtilRepository>();
        m_times = util.getProgramTime(program->start) + QStringLiteral(" - ") + util.getProgramTime(program->end);
        m_title = UtilRepository::decodeBase64(program->title);
    } else {
        m_times.clear();
        m_title.clear();
    }
    update();
}

void ProgramItem::paintEvent(QPaintEvent *)
{
    if (!m_program)
        return;
    QPainter p(this);
    const QFont font = AppFonts::sized(AppFonts::textDarkTheme().bodyLarge, 15);
    p.setFont(font);
    p.setPen(m_current ? AppStyle::focusColor : QColor(Qt::white));
    const QFontMetricsF metrics(font);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The 14 extra pixels are the gap between times and title. The times keep their full width;
    // the title gets the rest and is elided.
    const qreal timesWidth = metrics.horizontalAdvance(m_times) + 14;
    QRectF timesRect(0, 0, timesWidth, height());
    QRectF titleRect(timesWidth, 0, width() - timesWidth, height());
    // Swaps the two columns: in a row 300 wide with 100 for the times, the times move to 200-300
    // and the title to 0-200.
    if (rtl) {
        timesRect.moveRight(width());
        titleRect.moveLeft(0);
    }
    p.drawText(timesRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), m_times);
    p.drawText(titleRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               metrics.elidedText(m_title, Qt::ElideRight, titleRect.width()));
}

// Counts as a tap only if the left button is released inside the row, so dragging off it before
// letting go cancels.
void ProgramItem::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

// ---------------------------------------------------------------- PreviewButton

PreviewButton::PreviewButton(Icon icon, QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(46);
}

void PreviewButton::setLabel(const QString &label)
{
    m_label = label;
    // The size hint depends on the label, so the layout has to ask again.
    updateGeometry();
    update();
}

void PreviewButton::setFilled(bool filled)
{
    m_filled = filled;
    update();
}

void PreviewButton::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    update();
}

QSize PreviewButton::sizeHint() const
{
    // Must be the font paintEvent uses, or the measured width won't fit. The 70 covers icon and
    // margins: a label 100 wide gives a hint of 170, a box of 168 and a text area of 108, so
    // nothing is elided at that size.
    const QFontMetrics metrics(AppFonts::sized(AppFonts::textDarkTheme().titleSmall, 15));
    return QSize(metrics.horizontalAdvance(m_label) + 70, 46);
}

void PreviewButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the border. At the fixed height of 46 the box is 44 high, and a
    // radius of 22 makes the ends half circles.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Hover and highlight share the lighter fill, but only the highlight adds a border. They are
    // separate flags, so the mouse leaving doesn't clear a highlight.
    p.setBrush(m_hover || m_highlighted ? QColor(255, 255, 255, 70) : AppStyle::surfaceColor);
    p.setPen(m_highlighted ? QPen(AppStyle::focusColor, AppStyle::focusBorderWidth) : Qt::NoPen);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);

    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The icon spans 16 to 38 from the box edge and the text starts at 46, which leaves 14 free at
    // the far end. Right-to-left measures the same offsets from the right edge.
    QRectF iconRect(box.left() + 16, box.center().y() - 11, 22, 22);
    QRectF textRect(box.left() + 46, box.top(), box.width() - 60, box.height());
    if (rtl) {
        iconRect.moveRight(box.right() - 16);
        textRect.moveRight(box.right() - 46);
    }
    if (m_icon == Icon::Clock)
        LiveIcons::paintClock(p, iconRect, Qt::white);
    else
        LiveIcons::paintHeart(p, iconRect.adjusted(0, 1, 0, 1), m_filled ? AppStyle::dangerColor : QColor(Qt::white),
                              m_filled);
    const QFont font = AppFonts::sized(AppFonts::textDarkTheme().titleSmall, 15);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
               QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, textRect.width()));
}

void PreviewButton::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void PreviewButton::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

void PreviewButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

// ---------------------------------------------------------------- NameLabel

// The channel name on at most a given number of lines, the last one elided.
class NameLabel : public QWidget
{
public:
    explicit NameLabel(QWidget *parent)
        : QWidget(parent)
    {
        m_font = AppFonts::sized(AppFonts::textDarkTheme().titleLarge, 22);
    }

    // The height follows from the text and the line limit, so a change to either must also
    // invalidate the geometry, not just repaint.
    void setText(const QString &text, int maxLines)
    {
        m_text = text;
        m_maxLines = maxLines;
        updateGeometry();
        update();
    }

    QSize sizeHint() const override { return QSize(300, heightFor(width() > 0 ? width() : 300)); }
    // Makes the layout ask heightForWidth(), so a narrower pane gives a long name more height.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return heightFor(w); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(Qt::white);
        p.setFont(m_font);
        // Breaks the text with the same function that heightFor() counts lines with, so the drawn
        // lines match the reserved height.
        const QStringList lines = layoutLines(width());
        const QFontMetricsF metrics(m_font);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        qreal y = 0;
        for (const QString &line : lines) {
            p.drawText(QRectF(0, y, width(), metrics.height()), Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                       line);
            y += metrics.height();
        }
    }

private:
    // The 2 makes up for the fraction int() cuts off: two lines of 26.6 give 53.2, cut to 53, then
    // 55. Empty text has no lines and takes 2 pixels.
    int heightFor(int w) const { return int(layoutLines(w).size() * QFontMetricsF(m_font).height()) + 2; }

    QStringList layoutLines(int w) const
    {
        QStringList lines;
        if (m_text.isEmpty() || w <= 0)
            return lines;
        QTextLayout layout(m_text, m_font);
        QTextOption option;
        // Breaks inside a word only when it is too long for a line of its own.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // Setting the width decides how much text the line takes, so it must come before
            // textLength() is read.
            line.setLineWidth(w);
            // The last permitted line takes all the remaining text and elides it to the width.
            // With a limit of 2, the first line wraps normally and the second gets the rest,
            // unchanged if it fits.
            if (lines.size() + 1 == m_maxLines) {
                const QString rest = m_text.mid(line.textStart());
                lines.append(QFontMetricsF(m_font).elidedText(rest, Qt::ElideRight, w));
                break;
            }
            lines.append(m_text.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return lines;
    }

    QString m_text;
    QFont m_font;
    int m_maxLines = 6;
};

// ---------------------------------------------------------------- PreviewPane

PreviewPane::PreviewPane(QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // A separate container, so the contents can be hidden while the pane itself keeps its place.
    m_content = new QWidget(this);
    outer->addWidget(m_content);

    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(8, 8, 16, 8);
    column->setSpacing(8);
    m_slot = new QWidget(m_content);
    m_slot->setAutoFillBackground(true);
    QPalette black = m_slot->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_slot->setPalette(black);
    auto *slotLayout = new QVBoxLayout(m_slot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    m_slot->installEventFilter(this);
    column->addWidget(m_slot);

    m_nameLabel = new NameLabel(m_content);
    column->addWidget(m_nameLabel);
    // The rows are created once and reused; show() fills them and hides the spare ones.
    for (auto &row : m_rows) {
        row = new ProgramItem(m_content);
        column->addWidget(row);
    }
    column->addStretch(1);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(12);
    m_buttons[0] = new PreviewButton(PreviewButton::Icon::Clock, m_content);
    m_buttons[1] = new PreviewButton(PreviewButton::Icon::Heart, m_content);
    buttons->addWidget(m_buttons[0]);
    buttons->addWidget(m_buttons[1]);
    buttons->addStretch(1);
    column->addLayout(buttons);
    m_content->hide();
}

// Without a channel the contents are hidden and the children keep their old values. The liked
// state is read only here, so after it changes this must be called again to refresh the heart and
// its label.
void PreviewPane::show(const ChannelModelPtr &channel, const ProgramModelList &programs)
{
    m_content->setVisible(bool(channel));
    if (!channel)
        return;
    const auto &l10n = appLocalizations();
    m_name = channel->title.toString();
    // Programme rows need the space, so the name may fill six lines only when there are none.
    m_nameLines = programs.isEmpty() ? 6 : 2;
    m_nameLabel->setText(m_name, m_nameLines);
    for (int i = 0; i < int(m_rows.size()); ++i) {
        // The first entry is drawn as the current programme, so the list must start with it. With
        // two programmes, rows 0 and 1 show and later rows are cleared and hidden; programmes
        // beyond the last row are dropped.
        m_rows[i]->setProgram(i < programs.size() ? programs[i] : nullptr, i == 0);
        m_rows[i]->setVisible(i < programs.size());
    }
    m_buttons[0]->setLabel(l10n.text(u"catch_up"));
    m_buttons[1]->setLabel(l10n.text(channel->liked ? u"remove_favorites" : u"add_to_favorite"));
    m_buttons[1]->setFilled(channel->liked);
}

bool PreviewPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_slot && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_onPlayerClicked)
            m_onPlayerClicked();
    }
    // The click is only observed: the event still goes on to the slot as usual.
    return QWidget::eventFilter(watched, event);
}

// The slot's height is fixed again at each resize, with a floor of 120: a pane 600 high gives it
// 300, one 200 high gives it 120.
void PreviewPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The player takes the upper half.
    m_slot->setFixedHeight(std::max(120, height() / 2));
}
