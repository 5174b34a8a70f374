/*
 * Shows one channel's programme guide as a list of days beside the programmes of the chosen day,
 * and opens a player for those that have an archive. The constructor builds both lists and starts
 * loadGuide, which fetches the guide, splits it into days and fills the models. The selected
 * programme index lives in ContentBloc, shared with the player, so the list shown here and the one
 * given to updatePrograms must be the same. Selections go to the state first and reach the models
 * through redraw. Keys pressed in either list are routed to the screen's own keyPressEvent, which
 * moves between and within the two panes.
 */
#include "views/channels/catch_up_screen.h"

#include "shared/widgets/focus_later.h"

#include "blocs/content/channel_list_rules.h"
#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "l10n/date_format.h"
#include "repositories/content/content_repository.h"
#include "repositories/util/util_repository.h"
#include "shared/config/app_values.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/background_widget.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/loading_widget.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/network_image.h"
#include "shared/widgets/text_btn.h"
#include "views/channels/channel_list_models.h"
#include "views/channels/channel_player.h"
#include "views/widgets/player_control_bar.h"
#include "views/channels/live_icons.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The full-window catch-up player: its own engine (disposed when the user leaves), the
// programme at the content state's selected index, skips handled by the player itself.
class CatchUpPlayerPage : public Page
{
public:
    explicit CatchUpPlayerPage(const ChannelModelPtr &channel)
    {
        m_player = new ChannelPlayer(nullptr, ContentsType::program, true, this);
        framePage(this, m_player);
        connect(m_player, &ChannelPlayer::backRequested, this, [this] { closePage(); });
        ChannelPlayer::Inputs inputs;
        inputs.channel = channel;
        inputs.active = true;
        inputs.preview = false;
        inputs.autoPlay = true;
        m_player->rebuild(inputs);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Escape that the controls did not take still leaves through the player.
        if (keyActionOf(event) == KeyAction::Back) {
            event->accept();
            m_player->back();
            return;
        }
        Page::keyPressEvent(event);
    }

private:
    ChannelPlayer *m_player;
};

// Holds the one creator used by all catch-up screens. It is returned by reference so that
// setPlayerCreator can replace it.
CatchUpScreen::PlayerCreator &playerCreator()
{
    static CatchUpScreen::PlayerCreator creator = [](const ChannelModelPtr &channel) -> Page * {
        return new CatchUpPlayerPage(channel);
    };
    return creator;
}

// Paints a day as its weekday above its date. The chosen day comes from the model's UserRole, not
// from the view's own selection, and shows as a coloured date; hovering shows as a filled box.
// With the 66 pixel row of sizeHint, the box is 58 high and its inner area 46, which gives 23 for
// each of the two texts.
class DayDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QString day = index.data(Qt::DisplayRole).toString();
        const bool selected = index.data(Qt::UserRole).toBool();
        const bool hover = option.state & QStyle::State_MouseOver;
        const QDateTime date = parseDate(day, u"yyyy-MM-dd");
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option.rect).adjusted(4, 4, -8, -4);
        if (hover) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(255, 255, 255, 50));
            p->drawRoundedRect(box, 8, 8);
        }
        const Qt::Alignment align = Qt::AlignVCenter | (option.direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        const QRectF inner = box.adjusted(14, 6, -14, -6);
        p->setFont(AppFonts::sized(AppFonts::textDarkTheme().bodyMedium, 14));
        p->setPen(AppStyle::dimTextColor);
        p->drawText(QRectF(inner.left(), inner.top(), inner.width(), inner.height() / 2), align,
                    formatDate(date, u"EEEE"));
        p->setFont(AppFonts::sized(AppFonts::textDarkTheme().titleMedium, 18));
        p->setPen(selected ? AppStyle::focusColor : QColor(Qt::white));
        p->drawText(QRectF(inner.left(), inner.center().y(), inner.width(), inner.height() / 2), align,
                    formatDate(date, u"MMM dd"));
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(160, 66); }
};

// Paints a programme as a start time column, then a column with an optional mark, the title and up
// to three description lines. Positions are worked out for left-to-right and flipped one rectangle
// at a time for right-to-left. The fixed offsets belong to the 104 pixel row of sizeHint: the box
// is 96 high, the first line takes 10 to 36 from its top and the description starts at 40.
class ProgramDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = index.data(CatchUpProgramModel::SelectedRole).toBool();
        const bool hover = option.state & QStyle::State_MouseOver;
        const bool rtl = option.direction == Qt::RightToLeft;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(option.rect).adjusted(4, 4, -10, -4);
        p->setBrush(hover ? QColor(255, 255, 255, 60) : AppStyle::surfaceColor);
        p->setPen(selected ? QPen(AppStyle::focusColor, AppStyle::focusBorderWidth) : Qt::NoPen);
        p->drawRoundedRect(box, 8, 8);

        // Reflects a rectangle inside the box. In a row 400 wide the box runs from 4 to 390; the
        // time field from 18 to 114 moves to 4 + 390 - 114 = 280 and ends at 376, again 14 from
        // the box edge.
        auto mirrored = [&](QRectF r) {
            if (rtl)
                r.moveLeft(box.left() + box.right() - r.right());
            return r;
        };
        const Qt::Alignment lead = rtl ? Qt::AlignRight : Qt::AlignLeft;
        const QFont timeFont = AppFonts::sized(AppFonts::textDarkTheme().titleMedium, 17);
        p->setFont(timeFont);
        p->setPen(Qt::white);
        p->drawText(mirrored(QRectF(box.left() + 14, box.top() + 10, 96, 26)), Qt::AlignVCenter | lead,
                    index.data(CatchUpProgramModel::StartRole).toString());

        // x is where the title starts. The live mark pushes it by 48 (40 wide plus a gap of 8),
        // the clock by 28 (20 plus 8). A programme on air gets the live mark even if it has an
        // archive as well.
        qreal x = box.left() + 118;
        const qreal right = box.right() - 14;
        const QRectF firstLine(x, box.top() + 10, right - x, 26);
        if (index.data(CatchUpProgramModel::OnAirRole).toBool()) {
            const QRectF mark = mirrored(QRectF(x, firstLine.center().y() - 10, 40, 20));
            p->setPen(Qt::NoPen);
            p->setBrush(AppStyle::dangerColor);
            p->drawRoundedRect(mark, 4, 4);
            QFont markFont = AppFonts::textDarkTheme().bodySmall;
            markFont.setWeight(QFont::Medium);
            p->setFont(markFont);
            p->setPen(Qt::white);
            p->drawText(mark, Qt::AlignCenter, QStringLiteral("Live"));
            x += 48;
        } else if (index.data(CatchUpProgramModel::ArchiveRole).toBool()) {
            LiveIcons::paintClock(*p, mirrored(QRectF(x, firstLine.center().y() - 10, 20, 20)), Qt::white);
            x += 28;
        }
        const QFont titleFont = AppFonts::sized(AppFonts::textDarkTheme().titleSmall, 17);
        p->setFont(titleFont);
        p->setPen(Qt::white);
        const QRectF titleRect = mirrored(QRectF(x, firstLine.top(), right - x, firstLine.height()));
        p->drawText(titleRect, Qt::AlignVCenter | lead,
                    QFontMetricsF(titleFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                        titleRect.width()));

        // Description: dimmed, at most three lines.
        const QFont bodyFont = AppFonts::sized(AppFonts::textDarkTheme().bodyMedium, 14);
        const QFontMetricsF metrics(bodyFont);
        const QString description = index.data(CatchUpProgramModel::DescriptionRole).toString();
        // The description ignores the shift made for a mark and uses the full width of the column.
        const qreal width = right - (box.left() + 118);
        // The layout is used to find the line breaks; the lines are drawn by drawText, so they can
        // be mirrored and shortened like the other texts.
        QTextLayout layout(description, bodyFont);
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(textOption);
        layout.beginLayout();
        p->setFont(bodyFont);
        p->setPen(AppStyle::dimTextColor);
        qreal y = firstLine.bottom() + 4;
        for (int line = 0; line < 3; ++line) {
            QTextLine text = layout.createLine();
            if (!text.isValid())
                break;
            // The width has to be set before the line's length is read, since setting it is what
            // fits the text into the line.
            text.setLineWidth(width);
            QString shown = description.mid(text.textStart(), text.textLength()).trimmed();
            // If text remains after the third line, everything from that line's start is elided to
            // the width. With 120 characters and a third line covering 78 to 115, the text from 78
            // on is shortened, so the ellipsis shows that more follows.
            if (line == 2 && text.textStart() + text.textLength() < description.size())
                shown = metrics.elidedText(description.mid(text.textStart()), Qt::ElideRight, width);
            p->drawText(mirrored(QRectF(box.left() + 118, y, width, metrics.height())), Qt::AlignVCenter | lead, shown);
            y += metrics.height();
        }
        layout.endLayout();
        p->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(400, 104); }
};

QListView *makeList(QWidget *parent)
{
    auto *view = new MarqueeListView(parent);
    view->setFocusPolicy(Qt::StrongFocus);
    return view;
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

} // namespace

// ---------------------------------------------------------------- models

void CatchUpDayModel::setDays(const QStringList &days)
{
    // The selected row is left as it was, so setSelected() has to follow, as redraw() does after
    // loading.
    beginResetModel();
    m_days = days;
    endResetModel();
}

void CatchUpDayModel::setSelected(int row)
{
    const int old = m_selected;
    m_selected = row;
    // Both the row losing the mark and the one gaining it must repaint. Either may be -1 or lie
    // beyond a list that has since become shorter, and is then skipped.
    for (int r : {old, row}) {
        if (r >= 0 && r < m_days.size())
            emit dataChanged(index(r), index(r));
    }
}

int CatchUpDayModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_days.size());
}

QVariant CatchUpDayModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_days.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_days[index.row()];
    if (role == Qt::UserRole)
        return index.row() == m_selected;
    return {};
}

void CatchUpProgramModel::setPrograms(const ProgramModelList &programs, const ProgramModelPtr &onAir, bool showArchive)
{
    beginResetModel();
    m_programs = programs;
    m_onAir = onAir;
    m_showArchive = showArchive;
    // A row number of the previous list means nothing in the new one. redraw() sets the mark again
    // from the content state.
    m_selected = -1;
    endResetModel();
}

void CatchUpProgramModel::setSelected(int row)
{
    if (row == m_selected)
        return;
    const int old = m_selected;
    m_selected = row;
    for (int r : {old, row}) {
        if (r >= 0 && r < m_programs.size())
            emit dataChanged(index(r), index(r));
    }
}

int CatchUpProgramModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_programs.size());
}

QVariant CatchUpProgramModel::data(const QModelIndex &index, int role) const
{
    // An empty entry in the list keeps its row but gives no data for any role.
    if (!index.isValid() || index.row() >= m_programs.size() || !m_programs[index.row()])
        return {};
    const ProgramModelPtr &program = m_programs[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        // Title and description are held in Base64 and decoded each time the view asks for them.
        return UtilRepository::decodeBase64(program->title);
    case StartRole:
        return locator<UtilRepository>().getProgramTime(program->start);
    case DescriptionRole:
        return UtilRepository::decodeBase64(program->description);
    case OnAirRole:
        // Compares the pointers, not the programmes' contents, so the programme on air must be the
        // same object as the one in the list.
        return m_onAir && program == m_onAir;
    case ArchiveRole:
        return program->hasArchive && m_showArchive;
    case SelectedRole:
        return index.row() == m_selected;
    default:
        return {};
    }
}

// ---------------------------------------------------------------- CatchUpScreen

void CatchUpScreen::setPlayerCreator(PlayerCreator creator)
{
    // An empty function restores the built-in player page. The choice holds for the whole process,
    // not for one screen.
    if (creator)
        playerCreator() = std::move(creator);
    else
        playerCreator() = [](const ChannelModelPtr &channel) -> Page * { return new CatchUpPlayerPage(channel); };
}

CatchUpScreen::CatchUpScreen(ChannelModelPtr channel, QWidget *parent)
    : Page(parent)
    , m_channel(std::move(channel))
{
    const auto &l10n = appLocalizations();
    auto *content = new QWidget(this);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(20, 10, 20, 16);
    row->setSpacing(20);

    auto *left = new QWidget(content);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout();
    header->addWidget(new BackBtn([this] { closePage(); }, left));
    auto *title = new QLabel(l10n.text(u"catch_up"), left);
    title->setFont(AppFonts::textDarkTheme().headlineSmall);
    title->setStyleSheet(QStringLiteral("color: white;"));
    header->addWidget(title, 1);
    leftColumn->addLayout(header);
    m_dayView = makeList(left);
    m_dayModel = new CatchUpDayModel(m_dayView);
    m_dayView->setModel(m_dayModel);
    m_dayView->setItemDelegate(new DayDelegate(m_dayView));
    leftColumn->addWidget(m_dayView, 1);

    auto *right = new QWidget(content);
    auto *rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    auto *channelRow = new QHBoxLayout();
    auto *icon = new NetworkImage(right);
    icon->setPlaceholder(QStringLiteral("logo.png"));
    icon->setFit(NetworkImage::Fit::Contain);
    icon->setFixedSize(72, 48);
    // The screen can be built without a channel: icon address and name are then empty, and
    // loadGuide shows an empty guide.
    icon->setUrl(m_channel ? m_channel->icon.toString() : QString());
    channelRow->addWidget(icon);
    auto *name = new QLabel(m_channel ? m_channel->title.toString() : QString(), right);
    name->setFont(AppFonts::textDarkTheme().titleLarge);
    name->setStyleSheet(QStringLiteral("color: white;"));
    channelRow->addWidget(name, 1);
    rightColumn->addLayout(channelRow);
    m_programView = makeList(right);
    m_programModel = new CatchUpProgramModel(m_programView);
    m_programView->setModel(m_programModel);
    m_programView->setItemDelegate(new ProgramDelegate(m_programView));
    rightColumn->addWidget(m_programView, 1);

    // The stretch factors give the days one quarter and the programmes three quarters of the width
    // that is left.
    row->addWidget(left, 1);
    row->addWidget(right, 3);

    framePage(this, content);

    // The cover lies over the content outside any layout, so its geometry is set by hand in
    // showLoading, redraw and eventFilter.
    m_loadingCover = new QWidget(this);
    auto *coverLayout = new QVBoxLayout(m_loadingCover);
    coverLayout->addWidget(new LoadingWidget(AppStyle::spinnerSize, m_loadingCover), 0, Qt::AlignCenter);

    for (QListView *view : {m_dayView, m_programView})
        view->installEventFilter(this);
    connect(m_dayView, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) { selectDay(index.row()); });
    connect(m_programView, &QAbstractItemView::clicked, this,
            [this](const QModelIndex &index) { playProgram(index.row()); });
    // A programme selected elsewhere through the content state moves the mark in this list too.
    connect(&locator<ContentBloc>(), &BlocBase::changed, this, [this] { redraw(); });

    installEventFilter(this);
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
    // The cover must go up before loading starts. Without a channel loadGuide runs to its end at
    // once and hides the cover, which the opposite order would then show for good.
    showLoading(true);
    loadGuide();
}

CatchUpScreen::~CatchUpScreen() = default;

QListView *CatchUpScreen::dayList() const
{
    return m_dayView;
}

QListView *CatchUpScreen::programList() const
{
    return m_programView;
}

int CatchUpScreen::selectedProgram() const
{
    return locator<ContentBloc>().state().selectedProgramIndex;
}

void CatchUpScreen::showLoading(bool loading)
{
    m_loadingCover->setGeometry(rect());
    m_loadingCover->setVisible(loading);
    if (loading)
        m_loadingCover->raise();
}

void CatchUpScreen::redraw()
{
    m_dayModel->setSelected(m_selectedDay);
    m_programModel->setSelected(selectedProgram());
    if (m_loadingCover->isVisible())
        m_loadingCover->setGeometry(rect());
}

// Fetches the guide and fills both lists. A missing channel skips the request but takes the rest
// of the path, so the cover goes away in that case too.
QCoro::Task<void> CatchUpScreen::loadGuide()
{
    // The screen may be closed while the request runs. After the wait, members may be touched only
    // if this guarded pointer is still set.
    QPointer<CatchUpScreen> self(this);
    ProgramGuide guide;
    if (m_channel) {
        QCoro::Task<ProgramGuide> request = locator<ContentRepository>().getPrograms(m_channel);
        guide = co_await request;
        if (!self)
            co_return;
    }
    m_programs = guide.programs;
    m_currentProgram = guide.currentProgram;
    m_programsLoaded = true;
    m_days = CatchUpRules::days(m_programs);
    m_selectedDay = CatchUpRules::initialDay(m_days, formatDate(QDateTime::currentDateTime(), u"yyyy-MM-dd"));
    // With at least one day, initialDay must give a valid position, as it is used as an index
    // right here. The current time goes into the choice of programmes as well.
    m_dayPrograms = m_days.isEmpty() ? ProgramModelList{}
                                     : CatchUpRules::programsOfDay(m_programs, m_days[m_selectedDay], nowSeconds());
    m_dayModel->setDays(m_days);
    m_programModel->setPrograms(m_dayPrograms, m_currentProgram, AppValues::showArchiveIcon);
    // The state gets the same list as the model, so its selected index is also a row here. The
    // model is filled first because a change of the state can call redraw at once.
    locator<ContentBloc>().updatePrograms(m_dayPrograms);
    showLoading(false);
    redraw();
    // Puts the row three above the chosen day at the top: for day 7 the list starts at row 4,
    // keeping days 4 to 6 in sight. Days 0 to 4 need no scrolling.
    if (m_selectedDay > 4) {
        QTimer::singleShot(100, this, [self] {
            if (self)
                self->m_dayView->scrollTo(self->m_dayModel->index(self->m_selectedDay - 3, 0),
                                          QAbstractItemView::PositionAtTop);
        });
    }
    focusLater(this, [self] {
        // An empty guide has no row to focus.
        if (self->m_selectedDay < self->m_dayModel->rowCount()) {
            self->m_dayView->setCurrentIndex(self->m_dayModel->index(self->m_selectedDay, 0));
            self->m_dayView->setFocus(Qt::OtherFocusReason);
        }
    });
}

void CatchUpScreen::selectDay(int index)
{
    // Keys pass the neighbouring row unchecked, so this test is what stops Up at the first day and
    // Down at the last.
    if (index < 0 || index >= m_days.size())
        return;
    // Worked out anew on each selection, as the result depends on the present time. Choosing the
    // same day again thus refreshes its programmes and scrolls them back to the top.
    m_dayPrograms = CatchUpRules::programsOfDay(m_programs, m_days[index], nowSeconds());
    m_selectedDay = index;
    m_dayPaneActive = true;
    m_programModel->setPrograms(m_dayPrograms, m_currentProgram, AppValues::showArchiveIcon);
    m_programView->scrollToTop();
    locator<ContentBloc>().updatePrograms(m_dayPrograms);
    redraw();
    QPointer<CatchUpScreen> self(this);
    focusLater(this, [self, index] {
        // Focus is set later, when the list may have changed, so the row is checked again.
        if (index < self->m_dayModel->rowCount()) {
            self->m_dayView->setCurrentIndex(self->m_dayModel->index(index, 0));
            self->m_dayView->setFocus(Qt::OtherFocusReason);
        }
    });
}

// Moves the mark and the focus without starting playback. Rows outside the day's list are ignored,
// which ends Up and Down at the edges.
void CatchUpScreen::selectProgram(int index)
{
    if (index < 0 || index >= m_dayPrograms.size())
        return;
    locator<ContentBloc>().selectProgram(index);
    // From here on Up and Down move through the programmes until a day is selected again.
    m_dayPaneActive = false;
    redraw();
    QPointer<CatchUpScreen> self(this);
    focusLater(this, [self, index] {
        if (index < self->m_programModel->rowCount()) {
            self->m_programView->setCurrentIndex(self->m_programModel->index(index, 0));
            self->m_programView->setFocus(Qt::OtherFocusReason);
        }
    });
}

void CatchUpScreen::playProgram(int index)
{
    if (index < 0 || index >= m_dayPrograms.size())
        return;
    // The index must be in the content state before the player opens, as the player takes its
    // programme from there.
    locator<ContentBloc>().selectProgram(index);
    m_dayPaneActive = false;
    redraw();
    QPointer<CatchUpScreen> self(this);
    QTimer::singleShot(AppStyle::focusDelayMs, this, [self, index] {
        // During the delay the screen may have closed or another day with fewer programmes may
        // have been chosen, so both are tested again. The programme is then read from the list
        // current at that moment.
        if (!self || index >= self->m_dayPrograms.size())
            return;
        const ProgramModelPtr program = self->m_dayPrograms[index];
        // A programme without an archive stays selected; the user gets a message instead of a
        // player.
        if (!program || !program->hasArchive) {
            locator<UtilRepository>().showToast(QStringLiteral("Unavailable to play the program"));
            return;
        }
        self->openPlayer();
    });
}

// Opens one player at a time and waits until the pushed page is done. Callers need not wait for
// the returned task.
QCoro::Task<void> CatchUpScreen::openPlayer()
{
    // Two quick clicks start two timers in playProgram. The second arrives here while the flag is
    // still false and opens nothing.
    if (!m_navigationAllowed || !playerCreator())
        co_return;
    Navigator *nav = navigator() ? navigator() : Navigator::main();
    Page *player = nav ? playerCreator()(m_channel) : nullptr;
    if (!player)
        co_return;
    m_navigationAllowed = false;
    QPointer<CatchUpScreen> self(this);
    QCoro::Task<void> shown = nav->push(player);
    co_await shown;
    // The screen may have gone while the player was shown, so the flag is reset through the
    // guarded pointer.
    if (self)
        self->m_navigationAllowed = true;
}

void CatchUpScreen::keyPressEvent(QKeyEvent *event)
{
    KeyAction action = keyActionOf(event);
    if (action == KeyAction::Other) {
        Page::keyPressEvent(event);
        return;
    }
    event->accept();
    // Repeats of a held key are taken but do nothing, so holding an arrow moves by one row.
    if (event->isAutoRepeat())
        return;
    // In a right-to-left layout the day pane sits on the right. Swapping the two keys here lets
    // the cases below treat Left as the days and Right as the programmes.
    action = swapLeftRightForLayout(action, layoutDirection());
    const int program = selectedProgram();
    switch (action) {
    case KeyAction::Back:
        closePage();
        break;
    case KeyAction::Down:
        // With no day selected, Down starts at the first one. On the last day the next index is
        // out of range and selectDay ignores it.
        if (m_dayPaneActive)
            selectDay(m_selectedDay < 0 ? 0 : m_selectedDay + 1);
        else
            selectProgram(program + 1);
        break;
    case KeyAction::Up:
        if (m_dayPaneActive)
            selectDay(m_selectedDay - 1);
        else
            selectProgram(program - 1);
        break;
    case KeyAction::Left:
        // Selects the current day again, which moves the focus to the days and rebuilds the
        // programme list.
        selectDay(m_selectedDay < 0 ? 0 : m_selectedDay);
        break;
    case KeyAction::Right:
        selectProgram(program < 0 ? 0 : program);
        break;
    case KeyAction::Tab:
        if (m_dayPaneActive)
            selectProgram(program < 0 ? 0 : program);
        else
            selectDay(m_selectedDay < 0 ? 0 : m_selectedDay);
        break;
    case KeyAction::Enter:
        // Plays the selected programme whichever pane is active; a negative index means none is
        // selected.
        if (program >= 0)
            playProgram(program);
        break;
    default:
        break;
    }
}

bool CatchUpScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && (watched == m_dayView || watched == m_programView)) {
        keyPressEvent(static_cast<QKeyEvent *>(event));
        // Taken even when the key meant nothing to the screen, so the lists' own key handling does
        // not move their current row apart from the selection kept here.
        return true;
    }
    // Keeps the cover over the whole screen; the event then continues on its normal way.
    if (event->type() == QEvent::Resize && watched == this)
        m_loadingCover->setGeometry(rect());
    return Page::eventFilter(watched, event);
}
