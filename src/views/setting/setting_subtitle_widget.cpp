/*
 * Edits a working copy of the subtitle style and shows it in a preview. The constructor reads the
 * current values through the player repository; the slider and the colour setters change the copy
 * and call refresh(), which brings the label, swatches and preview in line. Nothing is stored
 * before save(), which writes to the storage repository and closes the page around the widget. The
 * size is written only if the slider has moved, so the slider's first value must be set before its
 * signal is connected.
 */
#include "views/setting/setting_subtitle_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/utils/setting_rules.h"
#include "shared/widgets/app_dialogs.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/page.h"
#include "views/setting/color_wheel.h"
#include "views/setting/step_slider.h"
#include "views/setting/tap_tile.h"
#include "views/setting/toggle_switch.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <tuple>

namespace {

// A 45 x 45 colour square; a click or Enter opens the picker.
class ColorSwatch : public TapTile
{
public:
    // The tap action is handed to TapTile; this class adds only the colour and its painting.
    ColorSwatch(std::function<void()> onTap, QWidget *parent)
        : TapTile(45, std::move(onTap), parent)
    {
    }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of 2 pixels leaves room for the border: its widest pen is 2.5, half of which
        // lies outside the path.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        // A checker under translucent colours.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 200, 200));
        p.drawRoundedRect(r, 6, 6);
        // The colour goes over the opaque grey, so its alpha is visible: black at alpha 128 over
        // grey 200 shows as a grey of about 100.
        p.setBrush(m_color);
        p.setPen(QPen(hasFocus() ? AppStyle::focusColor : QColor(255, 255, 255, 200), hasFocus() ? 2.5 : 1.2));
        p.drawRoundedRect(r, 6, 6);
    }

private:
    QColor m_color;
};

// "Subtitle Test" in the chosen size and colours.
class SubtitlePreview : public QWidget
{
public:
    explicit SubtitlePreview(QWidget *parent)
        : QWidget(parent)
    {
        // The box keeps this size whatever text size is chosen, so the rows of the dialog don't
        // move while the slider does.
        setFixedSize(250, 80);
    }
    // Plain fields: writing them does not repaint. refresh() sets all three and then calls
    // update() once.
    QColor text;
    QColor background;
    int pixelSize = 40;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), background);
        QFont font = AppFonts::sized(AppFonts::textDarkTheme().titleMedium, pixelSize);
        // Drops any letter spacing the theme's font brings along, so the sample shows only the
        // size and colours chosen here.
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
        p.setFont(font);
        p.setPen(text);
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Subtitle Test"));
    }
};

} // namespace

// The widgets are made first and refresh() runs last, because it uses the size label, both
// swatches and the preview without checking them.
SettingSubtitleWidget::SettingSubtitleWidget(QWidget *parent)
    : QWidget(parent)
{
    const auto &l10n = appLocalizations();
    const PlayerRepository &player = locator<PlayerRepository>();
    m_color = player.getSubtitleColor(false);
    m_background = player.getSubtitleColor(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(10);

    m_enabled = new ToggleSwitch(player.getSubtitleEnabled());
    m_enabled->setFocusPolicy(Qt::StrongFocus);
    column->addWidget(new SettingControlRow(QStringLiteral("subtitle.png"), l10n.text(u"enable_subtitles"), m_enabled, this));

    auto *sizeBox = new QWidget();
    auto *sizeRow = new QHBoxLayout(sizeBox);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    m_size = new StepSlider(sizeBox);
    m_size->setRange(20, 100);
    m_size->setSingleStep(10);
    m_size->setPageStep(10);
    m_size->setTickInterval(10);
    m_size->setFixedWidth(220);
    // Stored sizes below the range open at its low end.
    const int size = SettingRules::boundedWhole(player.getSubtitleSize(), 20, 100);
    // Rounds to the nearest step: a stored 44 becomes 4.4, then 4, and shows as 40. This runs
    // before valueChanged is connected, so m_sizeMoved stays false and save() leaves the stored 44
    // alone.
    m_size->setValue(int(qRound(size / 10.0) * 10));
    m_sizeValue = new QLabel(sizeBox);
    m_sizeValue->setFont(AppFonts::textDarkTheme().titleMedium);
    m_sizeValue->setStyleSheet(QStringLiteral("color: white;"));
    // A fixed width keeps the row still when the text grows from "90px" to "100px".
    m_sizeValue->setFixedWidth(64);
    sizeRow->addWidget(m_size);
    sizeRow->addWidget(m_sizeValue);
    connect(m_size, &QSlider::valueChanged, this, [this](int value) {
        // Snap to the steps of ten, also for drags.
        const int snapped = qBound(20, int(qRound(value / 10.0) * 10), 100);
        // setValue() emits the signal again with the rounded value, and that inner call does the
        // work. Dragging to 47 comes in as 47, sets 50, comes in again as 50 and passes; the outer
        // call then has nothing left to do.
        if (snapped != value) {
            m_size->setValue(snapped);
            return;
        }
        // Stays true even if the slider returns to its first position, so save() then writes the
        // rounded size.
        m_sizeMoved = true;
        refresh();
    });
    column->addWidget(new SettingControlRow(QStringLiteral("subtitle_size.png"), l10n.text(u"subtitel_size"), sizeBox, this));

    auto *colorSwatch = new ColorSwatch([this] { pickColor(false); }, nullptr);
    auto *backgroundSwatch = new ColorSwatch([this] { pickColor(true); }, nullptr);
    m_colorSwatch = colorSwatch;
    m_backgroundSwatch = backgroundSwatch;
    column->addWidget(new SettingControlRow(QStringLiteral("subtitle_color.png"), l10n.text(u"subtitel_color"), colorSwatch, this));
    column->addWidget(
        new SettingControlRow(QStringLiteral("subtitle_background.png"), l10n.text(u"subtitel_background"), backgroundSwatch, this));

    m_preview = new SubtitlePreview(this);
    column->addWidget(m_preview, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // The plain localized texts here, not upper-cased.
    std::tie(m_ok, m_cancel) =
        addActionAndCancel(this, column, l10n.text(u"ok"), l10n.text(u"cancel"), [this] { save(); });
    refresh();
}

// The one place where the state reaches the screen; code that changes a colour or the size has to
// call it. The casts hold because the constructor stores exactly these types, which the header can
// only name as QWidget since they are local to this file.
void SettingSubtitleWidget::refresh()
{
    m_sizeValue->setText(QString::number(m_size->value()) + QStringLiteral("px"));
    static_cast<ColorSwatch *>(m_colorSwatch)->setColor(m_color);
    static_cast<ColorSwatch *>(m_backgroundSwatch)->setColor(m_background);
    auto *preview = static_cast<SubtitlePreview *>(m_preview);
    preview->text = m_color;
    preview->background = m_background;
    preview->pixelSize = m_size->value();
    preview->update();
}

// Changes the working copy and the preview only; save() stores it.
void SettingSubtitleWidget::setTextColor(const QColor &color)
{
    m_color = color;
    refresh();
}

void SettingSubtitleWidget::setBackgroundColor(const QColor &color)
{
    m_background = color;
    refresh();
}

// Both swatches share this picker, and the flag decides which colour it starts from and which one
// it changes. Each colour the picker reports is applied at once, so the preview follows along.
void SettingSubtitleWidget::pickColor(bool background)
{
    // The callback belongs to the picker and may be called after this widget has gone.
    QPointer<SettingSubtitleWidget> self(this);
    auto onChange = [self, background](const QColor &color) {
        if (!self)
            return;
        if (background)
            self->setBackgroundColor(color);
        else
            self->setTextColor(color);
    };
    auto *picker = new ColorPickerWidget(background ? m_background : m_color, onChange);
    showAlertDialog(picker, appLocalizations().text(background ? u"select_background_color" : u"select_subtitle_color"),
                    420, 340);
}

// The switch is stored as "1" or "0" and both colours are written each time. Outside a page the
// values are still stored and only the closing is skipped.
void SettingSubtitleWidget::save()
{
    StorageRepository &storage = locator<StorageRepository>();
    storage.saveCoreData(QString::fromLatin1(StorageKeys::subtitleEnabled), m_enabled->isOn() ? QStringLiteral("1") : QStringLiteral("0"));
    // The slider only shows steps of ten; a size chosen in the player (44) stays unless it moved.
    if (m_sizeMoved)
        storage.saveCoreData(QString::fromLatin1(StorageKeys::subtitleSize), SettingRules::sizeText(m_size->value()));
    // The colour is stored as one unsigned decimal number with alpha in the top byte: opaque
    // black, 0xFF000000, becomes "4278190080". Read as a signed 32-bit number it would be
    // negative.
    storage.saveCoreData(QString::fromLatin1(StorageKeys::subtitleColor), QString::number(quint32(m_color.rgba())));
    storage.saveCoreData(QString::fromLatin1(StorageKeys::subtitleBackgroundColor),
                         QString::number(quint32(m_background.rgba())));
    if (Page *page = Page::of(this))
        page->closePage();
}

// Space and Enter flip the switch while it has the focus. Other keys, and Space elsewhere, go on
// to the dialog's shared focus handling and then to QWidget.
void SettingSubtitleWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || (keyActionOf(event) == KeyAction::Enter && window()->focusWidget() == m_enabled)) {
        if (window()->focusWidget() == m_enabled) {
            event->accept();
            // A held key flips the switch once; the repeats are accepted and dropped, or it would
            // flicker on and off.
            if (!event->isAutoRepeat())
                m_enabled->setOn(!m_enabled->isOn());
            return;
        }
    }
    // The first list follows the column from top to bottom, so a new control needs its place here
    // as well as in the layout.
    if (DialogPage::handleFocusKey(event, {m_enabled, m_size, m_colorSwatch, m_backgroundSwatch, m_ok, m_cancel},
                               {m_ok, m_cancel}))
        return;
    QWidget::keyPressEvent(event);
}

void SettingSubtitleWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing sets the focus; when the widget is hidden and shown again, the focus
    // isn't pulled back to the switch.
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QPointer<SettingSubtitleWidget> self(this);
    // The zero timer fires from the event loop, after the current show handling has finished, so
    // the focus is not set in the middle of it.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_enabled->setFocus(Qt::OtherFocusReason);
    });
}
