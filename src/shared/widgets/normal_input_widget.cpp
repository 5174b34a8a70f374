/*
 * Wraps QLineEdit in three ways: a labelled field, a PIN field and a search field. The first two
 * rebuild their style sheet in restyle() whenever validity changes, both starting from
 * fieldStyle(). The search field instead keeps its QLineEdit transparent and paints the frame
 * itself. Its changes go through textChanged(), which picks either the caller's action or
 * ContentBloc as the receiver.
 */
#include "shared/widgets/normal_input_widget.h"

#include "blocs/content/content_bloc.h"
#include "l10n/app_localizations.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/asset_image.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Validity picks the border colour and focus picks the ground. LockInputWidget::restyle() searches
// the result for the valid border colour as text, so changing that literal here means changing it
// there too.
QString fieldStyle(bool valid, bool focused, int radius)
{
    return QStringLiteral("QLineEdit { color: white; background: %1; border: 1px solid %2; border-radius: %3px;"
                          " padding: 0 12px; selection-background-color: rgba(255,255,255,80); }")
        .arg(focused ? QStringLiteral("rgba(0,0,0,90)") : QStringLiteral("rgba(255,255,255,24)"),
             valid ? QStringLiteral("rgba(255,255,255,200)") : QStringLiteral("#E53935"))
        .arg(radius);
}

// Icons drawn by code for the search field, so the field needs no assets to look right.
class SearchGlyph : public QWidget
{
public:
    explicit SearchGlyph(QWidget *parent)
        : QWidget(parent)
    {
        // The same size as the clear button, so the row stays balanced in either order. Clicks
        // pass through to the search view.
        setFixedSize(28, 28);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 200), 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
        // The handle starts about 7.1 from the centre of the lens, just outside its radius of 6.5.
        p.drawLine(QPointF(17, 17), QPointF(22, 22));
    }
};

} // namespace

NormalInputWidget::NormalInputWidget(const QString &label, const QString &hint, int height, int maxLength,
                                     QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    if (!label.isEmpty()) {
        auto *title = new QLabel(label, this);
        title->setFont(AppFonts::textDarkTheme().titleSmall);
        title->setStyleSheet(QStringLiteral("color: white;"));
        column->addWidget(title);
    }
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(hint);
    m_field->setFont(AppFonts::textDarkTheme().bodyLarge);
    m_field->setFixedHeight(height);
    // Zero or less leaves the default limit of QLineEdit in place.
    if (maxLength > 0)
        m_field->setMaxLength(maxLength);
    column->addWidget(m_field);
    // textChanged also fires for setText(), so the action runs for changes made by code as well as
    // typing. m_onChange is read at that moment and may therefore be set at any time after
    // construction.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_onChange)
            m_onChange(text);
    });
    restyle();
}

QString NormalInputWidget::text() const
{
    return m_field->text();
}

void NormalInputWidget::setText(const QString &text)
{
    m_field->setText(text);
}

void NormalInputWidget::setValid(bool valid)
{
    m_valid = valid;
    restyle();
}

// Focus is left to the :focus rule, so no event filter is needed here and the base style is built
// as unfocused. The rule comes last and widens the border to 2 pixels, keeping it red while the
// text is not valid.
void NormalInputWidget::restyle()
{
    m_field->setStyleSheet(fieldStyle(m_valid, false, 8)
                           + QStringLiteral(" QLineEdit:focus { border: 2px solid %1; }")
                                 .arg(m_valid ? AppStyle::focusColor.name() : QStringLiteral("#E53935")));
}

LockInputWidget::LockInputWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_field = new QLineEdit(this);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setMaxLength(4);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setPlaceholderText(QStringLiteral("****"));
    // Digits are offered first, never forced: a configured code may hold any four characters.
    m_field->setInputMethodHints(Qt::ImhPreferNumbers);
    QFont font = AppFonts::sized(AppFonts::textDarkTheme().headlineMedium, 26);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 14);
    m_field->setFont(font);
    m_field->setFixedHeight(56);
    m_field->installEventFilter(this);
    column->addWidget(m_field);
    // Focus is dropped before the action runs, so an action that moves the focus has the last
    // word. The text is passed on even when it is shorter than four characters.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        m_field->clearFocus();
        if (m_onSubmit)
            m_onSubmit(m_field->text());
    });
    restyle();
}

QString LockInputWidget::text() const
{
    return m_field->text();
}

// Validity is left alone: a red border stays until setValid(true).
void LockInputWidget::clear()
{
    m_field->clear();
}

void LockInputWidget::setValid(bool valid)
{
    m_valid = valid;
    restyle();
}

// The ground depends on hasFocus(), which already reports the new state when these events arrive.
// The event is passed on, not consumed, so the field still handles its own focus change.
bool LockInputWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        restyle();
    return QWidget::eventFilter(watched, event);
}

void LockInputWidget::restyle()
{
    // "•" for every character; inside the rule, since a bare declaration before a rule makes Qt
    // drop the whole sheet.
    m_field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; } ")
                           + fieldStyle(m_valid, m_field->hasFocus(), 10)
                                 .replace(QStringLiteral("rgba(255,255,255,200)"), QStringLiteral("white")));
}

SearchView::SearchView(Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setFixedHeight(AppStyle::searchFieldHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(6);
    m_icon = new SearchGlyph(this);
    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setFont(AppFonts::textDarkTheme().bodyLarge);
    m_field->setPlaceholderText(m_options.hint.isEmpty() ? appLocalizations().text(u"search") : m_options.hint);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: transparent; border: none; }"));
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::PlaceholderText, AppStyle::hintTextColor);
    m_field->setPalette(palette);
    m_clear = new QToolButton(this);
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::PointingHandCursor);
    m_clear->setFixedSize(28, 28);
    // Clicking the button must not take the keyboard focus away from the field.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setText(QStringLiteral("✕"));
    m_clear->setStyleSheet(QStringLiteral("QToolButton { color: white; border: none; background: transparent; }"
                                          " QToolButton:hover { background: rgba(255,255,255,40); border-radius: 14px; }"));
    if (m_options.iconLeading) {
        row->addWidget(m_icon);
        row->addWidget(m_field, 1);
        row->addWidget(m_clear);
    } else {
        row->addWidget(m_clear);
        row->addWidget(m_field, 1);
        row->addWidget(m_icon);
    }

    QString start = m_options.initialText;
    // locator() is reached only after the registration check. With neither an action nor a
    // registered ContentBloc, the field starts from initialText.
    if (!m_options.onChange && ServiceRegistry::instance().isRegistered<ContentBloc>()) {
        const auto &state = locator<ContentBloc>().state();
        start = m_options.firstText ? state.searchTitle : state.secondSearchTitle;
    }
    // Set before textChanged is connected, so the starting text isn't reported back as a change.
    // The clear button therefore has to be set by hand on the next line.
    m_field->setText(start);
    m_clear->setVisible(!start.isEmpty());
    connect(m_field, &QLineEdit::textChanged, this, &SearchView::textChanged);
    // Enter only gives up the focus; the text was already delivered as it changed.
    connect(m_field, &QLineEdit::returnPressed, m_field, [this] { m_field->clearFocus(); });
    connect(m_clear, &QToolButton::clicked, this, &SearchView::clear);
}

QString SearchView::text() const
{
    return m_field->text();
}

// isHidden() looks at the button's own flag, so the answer is right even before the view itself is
// on screen, when isVisible() would be false.
bool SearchView::isClearVisible() const
{
    return !m_clear->isHidden();
}

// Goes through textChanged(), so the receiver gets the empty text and the button hides.
void SearchView::clear()
{
    m_field->clear();
}

void SearchView::textChanged(const QString &text)
{
    m_clear->setVisible(!text.isEmpty());
    update();
    // The caller's action excludes ContentBloc: just one of them hears about a change.
    if (m_options.onChange)
        m_options.onChange(text);
    else if (ServiceRegistry::instance().isRegistered<ContentBloc>())
        locator<ContentBloc>().searchTitle(m_options.firstText, text);
}

void SearchView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_field->hasFocus();
    p.setBrush(QColor(255, 255, 255, focused ? 40 : 24));
    p.setPen(QPen(focused ? AppStyle::focusColor : QColor(255, 255, 255, 70), focused ? 1.5 : 1));
    // The inset of 0.75 is half the widest pen, 1.5, so the focused border isn't cut off at the
    // widget's edge. Half the height as radius gives fully round ends.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}
