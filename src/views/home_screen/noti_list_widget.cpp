/*
 * Shows notifications in a sliding drawer and reports what the user picks. The model hands out
 * each row through item roles, and the delegate paints from those roles alone. One progress value
 * from 0 to 1 sets both the panel's position and the darkness of the backdrop. A click and the
 * Enter key both end in choose(). The list and the clear button are created together or not at
 * all: empty input gives just a label, so the focus and key code checks for the list first.
 */
#include "views/home_screen/noti_list_widget.h"

#include "l10n/app_localizations.h"
#include "l10n/date_format.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/text_btn.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

NotificationListModel::NotificationListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void NotificationListModel::setNotifications(const NotificationModelList &list)
{
    // The reset tells attached views to drop their indexes and read all rows again; the swap must
    // stay between the two calls.
    beginResetModel();
    m_items = list;
    endResetModel();
}

NotificationModelPtr NotificationListModel::at(int row) const
{
    // An invalid index has row -1, so callers can pass index.row() unchecked and test the result
    // for null.
    return row >= 0 && row < m_items.size() ? m_items.at(row) : nullptr;
}

int NotificationListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent reports zero.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant NotificationListModel::data(const QModelIndex &index, int role) const
{
    const NotificationModelPtr item = at(index.row());
    if (!item)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return item->title;
    case Qt::ToolTipRole:
        return item->message;
    case Qt::UserRole:
        return item->message;
    // The delegate reads the date under this same role number; change both together.
    case Qt::UserRole + 1:
        return dateText(item->createdAt);
    default:
        return QVariant();
    }
}

QString NotificationListModel::dateText(const QString &createdAtMs)
{
    bool ok = false;
    // Text that is not a plain integer, such as an ISO date with its dashes, fails here and goes
    // on to the second parse. For "1700000000000" the division gives 1700000000 seconds.
    const qint64 ms = createdAtMs.trimmed().toLongLong(&ok);
    if (ok)
        return formatEpochSeconds(ms / 1000, u"MMM dd");
    // The service writes its own notifications' times as ISO 8601 text.
    const QDateTime parsed = QDateTime::fromString(createdAtMs.trimmed(), Qt::ISODateWithMs);
    return parsed.isValid() ? formatDate(parsed.toLocalTime(), u"MMM dd") : QString();
}

void NotificationDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(option.rect).adjusted(4, 3, -4, -3);
    const bool selected = option.state & QStyle::State_Selected;
    const bool hover = option.state & QStyle::State_MouseOver;
    // The outline needs focus as well as selection, so when focus moves to the clear button the
    // current row keeps only its brighter fill.
    painter->setPen(selected && (option.state & QStyle::State_HasFocus) ? QPen(AppStyle::focusColor, 1.5) : Qt::NoPen);
    painter->setBrush(QColor(255, 255, 255, selected || hover ? 40 : 18));
    painter->drawRoundedRect(r, 8, 8);

    const auto &fonts = AppFonts::textDarkTheme();
    const QRectF inner = r.adjusted(12, 8, -12, -8);
    const bool rtl = option.direction == Qt::RightToLeft;
    // Left and right are already swapped here for right-to-left; AlignAbsolute stops Qt from
    // mirroring them a second time.
    const Qt::Alignment start = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment end = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);
    const QString title = index.data(Qt::DisplayRole).toString();
    const QString date = index.data(Qt::UserRole + 1).toString();
    const QFont dateFont = AppFonts::forText(fonts.bodySmall, date);
    const QFont titleFont = AppFonts::forText(fonts.titleSmall, title);
    const qreal dateWidth = QFontMetricsF(dateFont).horizontalAdvance(date);
    const qreal gap = date.isEmpty() ? 0 : 12; // the title never runs into the date
    const QFontMetricsF titleMetrics(titleFont);
    // The date gets its full width and the title is elided into the rest. With an inner width of
    // 300 and a date of 40, the title gets 300 - 40 - 12 = 248; in right-to-left it starts 52 from
    // the left, past the date. The floor of 0 covers rows too narrow for the date.
    const qreal titleWidth = qMax<qreal>(0, inner.width() - dateWidth - gap);
    const qreal lineHeight = titleMetrics.height();
    const QRectF titleRect(rtl ? inner.right() - titleWidth : inner.left(), inner.top(), titleWidth, lineHeight);
    const QRectF dateRect(rtl ? inner.left() : inner.right() - dateWidth, inner.top(), dateWidth + 1, lineHeight);
    painter->setFont(titleFont);
    painter->setPen(Qt::white);
    painter->drawText(titleRect, start | Qt::AlignVCenter, titleMetrics.elidedText(title, Qt::ElideRight, titleWidth));
    painter->setFont(dateFont);
    painter->setPen(AppStyle::dimTextColor);
    painter->drawText(dateRect, end | Qt::AlignVCenter, date);
    QString message = index.data(Qt::UserRole).toString();
    // The message has one line of height, so line breaks become spaces before it is measured and
    // elided.
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QFont bodyFont = AppFonts::forText(fonts.bodyMedium, message);
    const QFontMetricsF bodyMetrics(bodyFont);
    painter->setFont(bodyFont);
    painter->setPen(QColor(255, 255, 255, 200));
    painter->drawText(QRectF(inner.left(), inner.top() + lineHeight + 4, inner.width(), bodyMetrics.height()),
                      start | Qt::AlignVCenter, bodyMetrics.elidedText(message, Qt::ElideRight, inner.width()));
    painter->restore();
}

QSize NotificationDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    const auto &fonts = AppFonts::textDarkTheme();
    // The width leaves out the panel's side margins, 12 + 12. Of the 30 in the height, paint()
    // uses 26: 3 + 3 outside the row, 8 + 8 inside it and 4 between the lines. Keep the two in
    // step.
    return QSize(AppStyle::drawerWidth - 24,
                 QFontMetrics(fonts.titleSmall).height() + QFontMetrics(fonts.bodyMedium).height() + 30);
}

NotiListWidget::NotiListWidget(const NotificationModelList &notifications, QWidget *parent)
    : Page(parent)
    , m_panel(new QWidget(this))
    , m_model(new NotificationListModel(this))
    , m_slide(new QVariantAnimation(this))
{
    m_model->setNotifications(notifications);
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(QStringLiteral("background: rgba(18,22,30,245);"));
    auto *column = new QVBoxLayout(m_panel);
    column->setContentsMargins(12, 20, 12, 16);
    column->setSpacing(12);
    auto *title = new QLabel(appLocalizations().text(u"notifications"), m_panel);
    title->setFont(AppFonts::textDarkTheme().headlineSmall);
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    title->setContentsMargins(4, 0, 0, 0);
    column->addWidget(title);
    if (notifications.isEmpty()) {
        auto *empty = new QLabel(appLocalizations().text(u"no_notification"), m_panel);
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setFont(AppFonts::textDarkTheme().bodyLarge);
        empty->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        column->addWidget(empty, 1);
    } else {
        m_list = new QListView(m_panel);
        m_list->setModel(m_model);
        m_list->setItemDelegate(new NotificationDelegate(m_list));
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setMouseTracking(true);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        // Starting on the first row lets Enter open a notification without an arrow key first.
        m_list->setCurrentIndex(m_model->index(0));
        connect(m_list, &QListView::clicked, this, &NotiListWidget::choose);
        m_list->installEventFilter(this); // the list would take Tab as a letter to search for
        column->addWidget(m_list, 1);
        m_clear = new TextBtn(appLocalizations().text(u"clear_noti"), m_panel);
        m_clear->setSelected(true);
        m_clear->setFocusPolicy(Qt::StrongFocus); // reached by Down/Tab from the list
        m_clear->setOnTap([this] {
            // A receiver of the signal may delete this page, so the guard is checked before
            // closing.
            QPointer<NotiListWidget> self(this);
            emit clearAllChosen();
            if (self)
                closePage();
        });
        column->addWidget(m_clear);
    }
    setScrollBehavior(m_panel);

    m_slide->setDuration(AppStyle::drawerSlideMs);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        // The handler ignores its event, so null is fine here; it is called only to move the panel
        // to the new progress.
        resizeEvent(nullptr);
        update();
    });
}

void NotiListWidget::pageActivated()
{
    // Activation can happen again, for instance when a page above closes. A running or finished
    // slide is left alone, so the drawer slides in once.
    if (m_slide->state() != QAbstractAnimation::Running && m_progress < 1.0)
        m_slide->start();
    if (m_list)
        m_list->setFocus(Qt::OtherFocusReason);
}

void NotiListWidget::choose(const QModelIndex &index)
{
    // Reached from a click and from Enter. A row the model does not hold gives null, and the
    // drawer stays open.
    const NotificationModelPtr item = m_model->at(index.row());
    if (!item)
        return;
    QPointer<NotiListWidget> self(this);
    closePage();
    emit notificationChosen(item);
}

void NotiListWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The backdrop darkens with the slide: alpha 60 at half progress, 120 at the end.
    p.fillRect(rect(), QColor(0, 0, 0, int(120 * m_progress)));
}

void NotiListWidget::resizeEvent(QResizeEvent *)
{
    const int w = AppStyle::drawerWidth;
    // The panel keeps its full width and only its x changes, so its contents are not squeezed
    // during the slide. At progress 0 it sits just past the right edge; at 0.5 half of it shows.
    m_panel->setGeometry(width() - int(w * m_progress), 0, w, height());
}

void NotiListWidget::mousePressEvent(QMouseEvent *event)
{
    // Both the event position and the panel geometry are in this page's coordinates, so they
    // compare directly.
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        closePage();
        return;
    }
    Page::mousePressEvent(event);
}

bool NotiListWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Runs before the list sees the key. Tab and Backtab both lead to the clear button, as there
    // are just two stops. Repeats from a held key are swallowed without moving focus.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && m_clear) {
            if (!static_cast<QKeyEvent *>(event)->isAutoRepeat())
                m_clear->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return Page::eventFilter(watched, event);
}

void NotiListWidget::keyPressEvent(QKeyEvent *event)
{
    const KeyAction action = keyActionOf(event);
    // Past this check the list exists, and with it the clear button, so both are used below
    // without null checks.
    if (event->isAutoRepeat() || !m_list) {
        Page::keyPressEvent(event);
        return;
    }
    QWidget *focus = window()->focusWidget();
    const bool onClear = focus == m_clear;
    // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier; both count.
    const bool backTab = event->key() == Qt::Key_Backtab
        || (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
    // The list hands Down on from its last row and Up from its first; Tab goes back and forth.
    if (!onClear && (action == KeyAction::Down || action == KeyAction::Tab || backTab)) {
        event->accept();
        m_clear->setFocus(Qt::TabFocusReason);
        return;
    }
    if (onClear && (action == KeyAction::Up || action == KeyAction::Tab || backTab)) {
        event->accept();
        m_list->setFocus(Qt::BacktabFocusReason);
        return;
    }
    // With the clear button focused, Enter is not taken here and goes on to the base class.
    if (action == KeyAction::Enter && !onClear && m_list->currentIndex().isValid()) {
        event->accept();
        choose(m_list->currentIndex());
        return;
    }
    Page::keyPressEvent(event);
}
