/*
 * Shows the themes as a scrolling row of cards, marks one and applies it on OK. The constructor
 * takes the list from the theme bloc and makes one card per theme, so an index means the same in
 * m_themes and m_cards. Clicks and arrow keys only move the mark through select(); apply() hands
 * the marked theme's id to the bloc and closes the page. Without a registered theme bloc the list
 * is empty and just the two buttons remain.
 */
#include "views/setting/setting_theme_widget.h"

#include "shared/widgets/focus_later.h"

#include "blocs/theme/theme_bloc.h"
#include "l10n/app_localizations.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/network_image.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/page.h"
#include "shared/widgets/app_dialogs.h"
#include "views/setting/key_passing_scroll_area.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

namespace {

// A picture with the theme's name under it. The card doesn't know its own index: the tap action
// carries it, and the owner sets the selected field and then calls update().
class ThemeCard : public QWidget
{
public:
    ThemeCard(const ThemeModelPtr &theme, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setFixedSize(130, 150);
        // A click can give the card the focus but Qt's own Tab order skips it; for the keyboard,
        // the owner sets the focus in code.
        setFocusPolicy(Qt::ClickFocus);
        setCursor(Qt::PointingHandCursor);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(13, 4, 13, 4);
        column->setSpacing(6);
        m_image = new NetworkImage(this);
        m_image->setPlaceholder(QStringLiteral("background.png"));
        m_image->setFit(NetworkImage::Fit::Cover);
        m_image->setCornerRadius(6);
        m_image->setFixedSize(100, 100);
        m_image->setUrl(theme->image);
        // The picture and the name let mouse events through to the card, so a release anywhere on
        // it arrives in mouseReleaseEvent() with the card's own coordinates.
        m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(m_image, 0, Qt::AlignHCenter);
        auto *name = new QLabel(this);
        name->setFont(AppFonts::textDarkTheme().titleSmall);
        name->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        name->setAlignment(Qt::AlignCenter);
        name->setText(QFontMetrics(name->font()).elidedText(theme->name, Qt::ElideRight, 120));
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(name);
    }
    bool selected = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!selected)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppStyle::focusColor, 2));
        p.setBrush(Qt::NoBrush);
        // The ring lies 2 pixels outside the 100 x 100 picture, so it measures 104 x 104. That is
        // the width left by the margins, 130 - 2 * 13.
        p.drawRoundedRect(QRectF(m_image->geometry()).adjusted(-2, -2, 2, 2), 8, 8);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    NetworkImage *m_image;
    std::function<void()> m_onTap;
};

} // namespace

SettingThemeWidget::SettingThemeWidget(QWidget *parent)
    : QWidget(parent)
{
    const auto &l10n = appLocalizations();
    QString currentId;
    if (ServiceRegistry::instance().isRegistered<ThemeBloc>()) {
        m_themes = locator<ThemeBloc>().state().themes;
        currentId = locator<ThemeBloc>().state().currentThemeId;
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_scroll = new KeyPassingScrollArea(this);
    // A card is 150 high; the remaining 8 pixels are slack, as the row never shows a vertical
    // scroll bar.
    m_scroll->setFixedHeight(158);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto *host = new QWidget();
    host->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < m_themes.size(); ++i) {
        auto *card = new ThemeCard(m_themes[i], [this, i] { select(i); }, host);
        m_cards.append(card);
        row->addWidget(card);
        // Finds the theme in use, so the dialog opens with it marked. If no id matches,
        // m_selection keeps its initial value.
        if (m_themes[i]->id == currentId)
            m_selection = i;
    }
    row->addStretch(1);
    m_scroll->setWidget(host);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(m_scroll);
    column->addStretch(1);

    std::tie(m_ok, m_cancel) =
        addActionAndCancel(this, column, l10n.text(u"ok"), l10n.text(u"cancel"), [this] { apply(); });
    select(m_selection);
}

// Moves the mark without applying the theme. An index past the end is ignored and the old mark
// stays; a negative one clears the mark from all cards and scrolls nowhere.
void SettingThemeWidget::select(int index)
{
    if (index >= m_cards.size())
        return;
    m_selection = index;
    for (int i = 0; i < m_cards.size(); ++i) {
        static_cast<ThemeCard *>(m_cards[i])->selected = i == index;
        m_cards[i]->update();
    }
    if (index < 0)
        return;
    m_scroll->ensureWidgetVisible(m_cards[index], 0, 0);
}

// The range check also covers the missing bloc: the list is empty then, so the locator is never
// asked for it. The page closes whether or not a theme was marked.
void SettingThemeWidget::apply()
{
    if (m_selection >= 0 && m_selection < m_themes.size())
        locator<ThemeBloc>().selectTheme(m_themes[m_selection]->id);
    if (Page *page = Page::of(this))
        page->closePage();
}

void SettingThemeWidget::keyPressEvent(QKeyEvent *event)
{
    const KeyAction action = keyActionOf(event);
    QWidget *focus = window()->focusWidget();
    const bool onButton = focus == m_ok || focus == m_cancel;
    // Away from the two buttons, Left, Right and Enter belong to the cards, and Enter applies the
    // mark straight away. On a button the same keys fall through to the shared handling below.
    if (!onButton && (action == KeyAction::Left || action == KeyAction::Right || action == KeyAction::Enter)) {
        event->accept();
        if (event->isAutoRepeat())
            return;
        if (action == KeyAction::Enter) {
            apply();
            return;
        }
        // With nothing marked, either arrow starts at card 0. At the ends the row doesn't wrap:
        // from card 0, Left gives -1, which the range check rejects, and the key is still used up.
        const int next = action == KeyAction::Left ? (m_selection < 0 ? 0 : m_selection - 1)
                                                   : (m_selection < 0 ? 0 : m_selection + 1);
        if (next >= 0 && next < m_cards.size()) {
            select(next);
            focusLater(m_cards[next]);
        }
        return;
    }
    // The whole row counts as one stop beside OK and Cancel. The focused card stands for it, else
    // the marked one; with neither, OK fills the place so that the list holds no null pointer.
    QWidget *cardStop = m_selection >= 0 ? m_cards[m_selection] : m_ok;
    int focused = DialogPage::focusedIndex(m_cards);
    if (focused >= 0)
        cardStop = m_cards[focused];
    if (DialogPage::handleFocusKey(event, {cardStop, m_ok, m_cancel}, {m_ok, m_cancel}))
        return;
    QWidget::keyPressEvent(event);
}

void SettingThemeWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing places the focus; later ones leave it where it was.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QPointer<SettingThemeWidget> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // The focus goes to the marked card, else to the first card without marking it, else to OK
        // when there are no cards.
        if (self->m_selection >= 0)
            self->m_cards[self->m_selection]->setFocus(Qt::OtherFocusReason);
        else if (!self->m_cards.isEmpty())
            self->m_cards[0]->setFocus(Qt::OtherFocusReason);
        else
            self->m_ok->setFocus(Qt::OtherFocusReason);
    });
}
