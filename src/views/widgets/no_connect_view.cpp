/*
 * Two screens for missing content. NoConnectView is a modal page with a retry and an exit button,
 * moving the focus between them itself; retry closes the page and then runs the action handed to
 * the constructor, exit ends the application's event loop. PlaylistNoContentView is a plain widget
 * with a picture, a text and one button that pushes the playlists page onto the main navigator.
 * Both use centredText() for their message.
 */
#include "views/widgets/no_connect_view.h"

#include "l10n/app_localizations.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/loading_widget.h"
#include "shared/widgets/navigator.h"
#include "shared/widgets/normal_btn.h"
#include "views/page_factory.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QString retryText()
{
    const auto &l10n = appLocalizations();
    return l10n.text(u"retry").toUpper();
}

QLabel *centredText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setFont(AppFonts::textDarkTheme().titleLarge);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

} // namespace

NoConnectView::NoConnectView(std::function<void()> retry, QWidget *parent)
    : Page(parent)
    , m_onRetry(std::move(retry))
{
    // The direction is fixed so that RETRY stays on the left and EXIT on the right, matching the
    // Left and Right keys below in right-to-left languages too.
    setLayoutDirection(Qt::LeftToRight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setSpacing(28);
    column->addStretch(1);
    column->addWidget(centredText(
        QStringLiteral("We are currently in the process of updating our server\nand will be back online shortly."), this));
    auto *picture = new AssetPictureWidget(QStringLiteral("image_connection.png"), this);
    picture->setMinimumHeight(220);
    picture->setMaxPictureSize(QSize(360, 240));
    column->addWidget(picture);
    auto *row = new QHBoxLayout();
    row->setSpacing(30);
    row->addStretch(1);
    m_retry = new NormalBtn(retryText(), this);
    m_exit = new NormalBtn(appLocalizations().text(u"exit").toUpper(), this);
    for (NormalBtn *b : {m_retry, m_exit}) {
        b->setFixedButtonWidth(180);
        b->setButtonHeight(46);
        row->addWidget(b);
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    m_retry->setOnTap([this] {
        // closePage() may lead to this page's end, and m_onRetry with it, so the action is copied
        // first and run from the local copy afterwards.
        auto action = m_onRetry;
        closePage();
        if (action)
            action();
    });
    m_exit->setOnTap([] { QApplication::exit(0); });
}

void NoConnectView::pageActivated()
{
    // Keyboard use starts at RETRY each time the page becomes active.
    m_retry->setFocus(Qt::OtherFocusReason);
}

void NoConnectView::paintEvent(QPaintEvent *)
{
    // A modal over the splash: the splash stays visible through the dialog backdrop.
    QPainter p(this);
    p.fillRect(rect(), AppStyle::scrimColor);
}

void NoConnectView::keyPressEvent(QKeyEvent *event)
{
    switch (keyActionForLayout(event, this)) {
    // Tab swaps between the two buttons: EXIT follows RETRY, and from anything else, no focus
    // included, it goes to RETRY.
    case KeyAction::Tab:
        (window()->focusWidget() == m_retry ? m_exit : m_retry)->setFocus(Qt::TabFocusReason);
        return;
    case KeyAction::Left:
        m_retry->setFocus(Qt::TabFocusReason);
        return;
    case KeyAction::Right:
        m_exit->setFocus(Qt::TabFocusReason);
        return;
    case KeyAction::Back:
        // Nothing to go back to without the service; the buttons decide.
        event->accept();
        return;
    default:
        Page::keyPressEvent(event);
    }
}

PlaylistNoContentView::PlaylistNoContentView(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setSpacing(24);
    column->addStretch(1);
    auto *picture = new AssetPictureWidget(QStringLiteral("image_connection.png"), this);
    picture->setMinimumHeight(200);
    picture->setMaxPictureSize(QSize(320, 210));
    column->addWidget(picture);
    column->addWidget(centredText(QStringLiteral("Current playlist doesn't have contents, or is expired."), this));
    auto *button = new NormalBtn(appLocalizations().text(u"change_playlist"), this);
    button->setFixedButtonWidth(220);
    button->setButtonHeight(46);
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // The handler captures nothing, so it does not depend on this widget living on while the new
    // page opens.
    button->setOnTap([] {
        Navigator *nav = Navigator::main();
        // Nothing is pushed unless both the navigator and the new page exist.
        if (Page *page = PageFactory::create(PageRoute{PageKind::Playlists}); nav && page)
            nav->push(page);
    });
}
