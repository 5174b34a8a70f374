/*
 * Shows a list of tracks as checkable rows with OK and CANCEL below, and hands the checked index
 * to a callback after the surrounding page has closed. One focus number covers the rows and both
 * buttons, and keys, clicks and the first show all move it through setFocusIndex(). Checking a row
 * changes just the selection; confirm() or cancel() ends the dialog, and whichever comes first
 * wins. installTrackDialogs() plugs this widget into PlayerRepository, turning the index back into
 * a track.
 */
#include "views/widgets/set_subtitle_widget.h"

#include "shared/widgets/focus_later.h"

#include "l10n/app_localizations.h"
#include "repositories/player/player_repository.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/page.h"
#include "shared/widgets/text_btn.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Shared by the fixed row height, the scroll target in showEvent() and the dialog height, so these
// stay in step when it changes.
constexpr int kRowHeight = 50;

QString l10nText(const char *key)
{
    return appLocalizations().text(QString::fromLatin1(key));
}

} // namespace

// The id is tested before the title: a track with id "auto" and title "English" still gets the
// localized "auto" text.
QString SetSubtitleWidget::labelOf(const MediaTrack &track)
{
    if (track.id == QLatin1String("no"))
        return l10nText("off").toUpper();
    if (track.id == QLatin1String("auto"))
        return l10nText("auto").toUpper();
    if (!track.title.isEmpty())
        return track.title.toUpper();
    if (!track.language.isEmpty())
        return track.language.toUpper();
    return l10nText("unknown").toUpper();
}

// An index outside the list becomes -1, meaning no row is checked. With 3 tracks and currentIndex
// 5, m_selected is -1 and m_focus starts at 3, the OK button.
SetSubtitleWidget::SetSubtitleWidget(const MediaTrackList &tracks, int currentIndex, std::function<void(int)> onChosen,
                                     QWidget *parent)
    : QWidget(parent)
    , m_tracks(tracks)
    , m_selected(currentIndex >= 0 && currentIndex < tracks.size() ? currentIndex : -1)
    , m_onChosen(std::move(onChosen))
{
    // The Left and Right keys assume that OK stands left of CANCEL, so the order must not mirror
    // in a right-to-left language.
    setLayoutDirection(Qt::LeftToRight);
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The arrow keys belong to keyPressEvent(); a focused scroll area would use them for
    // scrolling.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *list = new QWidget(m_scroll);
    list->setAutoFillBackground(false);
    list->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 6, 0);
    rows->setSpacing(0);
    for (int i = 0; i < m_tracks.size(); ++i) {
        auto *row = new CheckItem(labelOf(m_tracks.at(i)), list);
        row->setFixedHeight(kRowHeight);
        row->setBorderColor(AppStyle::focusColor);
        row->setChecked(i == m_selected);
        row->setOnTap([this, i] {
            setFocusIndex(i);
            select(i);
        });
        rows->addWidget(row);
        m_rows.append(row);
    }
    // Takes up the spare height, so a short list stays at the top.
    rows->addStretch(1);
    m_scroll->setWidget(list);
    column->addWidget(m_scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    m_ok = new NormalBtn(l10nText("ok").toUpper(), this);
    m_ok->setFixedButtonWidth(110);
    m_ok->setOnTap([this] { confirm(); });
    m_cancel = new NormalBtn(l10nText("cancel").toUpper(), this);
    m_cancel->setFixedButtonWidth(110);
    m_cancel->setOnTap([this] { cancel(); });
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    column->addLayout(buttons);

    // One element has the focus when the dialog opens: the checked row, else OK.
    m_focus = m_selected >= 0 ? m_selected : int(m_rows.size());
}

QStringList SetSubtitleWidget::labels() const
{
    QStringList out;
    for (const MediaTrack &track : m_tracks)
        out.append(labelOf(track));
    return out;
}

// Checks one row and unchecks the others. A bad index leaves the selection as it was, so a checked
// row can be replaced but not cleared.
void SetSubtitleWidget::select(int index)
{
    if (index < 0 || index >= m_rows.size())
        return;
    m_selected = index;
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows.at(i)->setChecked(i == index);
}

void SetSubtitleWidget::closeDialog()
{
    if (Page *page = Page::of(this))
        page->closePage();
}

// Closes first, then reports. The index and the action are copied to locals because closing may
// destroy this widget, so no member is read afterwards. With no row checked the dialog closes and
// the action is not called.
void SetSubtitleWidget::confirm()
{
    if (m_done)
        return;
    m_done = true;
    const int chosen = m_selected;
    auto action = m_onChosen;
    closeDialog();
    if (chosen >= 0 && action)
        action(chosen);
}

// Shares m_done with confirm(), so a late OK after CANCEL reports nothing.
void SetSubtitleWidget::cancel()
{
    if (m_done)
        return;
    m_done = true;
    closeDialog();
}

// With 3 tracks the valid indexes are 0 to 4: rows 0 to 2, OK 3, CANCEL 4. Others are ignored.
void SetSubtitleWidget::setFocusIndex(int index)
{
    const int count = int(m_rows.size()) + 2;
    if (index < 0 || index >= count)
        return;
    m_focus = index;
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows.at(i)->setFocused(i == index);
    if (index < m_rows.size()) {
        // A focused row is just a highlight; the keyboard focus goes to this widget so that
        // keyPressEvent() receives the keys.
        setFocus();
        m_scroll->ensureWidgetVisible(m_rows.at(index), 0, kRowHeight / 2);
    } else if (index == m_rows.size()) {
        m_ok->setFocus();
    } else {
        m_cancel->setFocus();
    }
}

void SetSubtitleWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QPointer<SetSubtitleWidget> guard(this);
    // m_focus is read when the delayed call runs, so a focus change made in between is respected.
    focusLater(this, [this] { setFocusIndex(m_focus); });
    if (m_scrolled)
        return;
    // The opening scroll is tried on the first show alone; later shows keep the list where it is.
    m_scrolled = true;
    // After the first frame a far-down current track is brought into view, three rows above it.
    if (m_selected > 7) {
        // Delayed until the layout has given the scroll bar its range. For row 10 the target is
        // (10 - 3) * 50 = 350, or the bar's maximum if that is smaller.
        QTimer::singleShot(0, this, [this] {
            QScrollBar *bar = m_scroll->verticalScrollBar();
            auto *animation = new QPropertyAnimation(bar, "value", this);
            animation->setDuration(300);
            animation->setStartValue(bar->value());
            animation->setEndValue(std::min(bar->maximum(), (m_selected - 3) * kRowHeight));
            animation->start(QAbstractAnimation::DeleteWhenStopped);
        });
    }
}

void SetSubtitleWidget::keyPressEvent(QKeyEvent *event)
{
    // Repeats from a held key are swallowed, so one press moves one step and a held Enter cannot
    // act twice.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    const int count = int(m_rows.size()) + 2;
    switch (event->key()) {
    case Qt::Key_Up:
        setFocusIndex(std::max(0, m_focus - 1));
        break;
    case Qt::Key_Down:
        setFocusIndex(std::min(count - 1, m_focus + 1));
        break;
    case Qt::Key_Left:
        if (m_focus == count - 1)
            setFocusIndex(count - 2);
        break;
    case Qt::Key_Right:
        if (m_focus == count - 2)
            setFocusIndex(count - 1);
        break;
    case Qt::Key_Tab:
        setFocusIndex((m_focus + 1) % count);
        break;
    case Qt::Key_Backtab:
        // Adding count before the modulo avoids a negative result: with 5 positions, 0 goes to (0
        // + 4) % 5 = 4.
        setFocusIndex((m_focus + count - 1) % count);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        if (m_focus >= 0 && m_focus < m_rows.size())
            select(m_focus);
        else if (m_focus == m_rows.size())
            confirm();
        else
            cancel();
        break;
    default:
        // The base class ignores the key, which lets it travel on to the parent; Escape takes this
        // way.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

// Refusing Qt's own focus change lets Tab and Backtab reach keyPressEvent(), where they follow the
// order of m_focus.
bool SetSubtitleWidget::focusNextPrevChild(bool)
{
    return false;
}

void installTrackDialogs()
{
    // Without a registered repository nothing is installed; a later call can still do it.
    if (!ServiceRegistry::instance().isRegistered<PlayerRepository>())
        return;
    locator<PlayerRepository>().setTrackDialogPresenter(
        [](QObject *, const QString &title, const MediaTrackList &tracks, int currentIndex,
           std::function<void(const MediaTrack &)> onChosen) {
            // With no main navigator no dialog opens, and onChosen is not called.
            if (!Navigator::main())
                return;
            // The callback holds its own copy of the track list, so the index still fits after the
            // presenter has returned.
            auto *content = new SetSubtitleWidget(tracks, currentIndex, [tracks, onChosen](int index) {
                if (index >= 0 && index < tracks.size() && onChosen)
                    onChosen(tracks.at(index));
            });
            AlertDialogOptions options;
            options.bgColor = QColor::fromRgba(0xFF548692);
            // 3 tracks give 400 and 7 give 600; from 8 on the height stays at 600 and the rows
            // scroll.
            const int height = std::min<int>(600, int(tracks.size()) * kRowHeight + 250);
            showAlertDialog(content, title, height, 400, options);
        });
}
