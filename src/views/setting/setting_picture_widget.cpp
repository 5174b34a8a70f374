/*
 * Edits two stored picture settings, a size from 100 to 600 in steps of 50 and one of four corner
 * positions. The constructor reads both from PlayerRepository and brings them into range. The
 * slider holds the size, while choosePosition() keeps m_position and the tiles' chosen flags in
 * step. Nothing is written until save(), which stores both and closes the page, so leaving without
 * it drops the changes.
 */
#include "views/setting/setting_picture_widget.h"

#include "l10n/app_localizations.h"
#include "repositories/player/player_repository.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/utils/setting_rules.h"
#include "shared/widgets/asset_image.h"
#include "shared/widgets/key_actions.h"
#include "shared/widgets/normal_btn.h"
#include "shared/widgets/page.h"
#include "shared/widgets/app_dialogs.h"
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

// One corner choice: the picture turned for its corner; yellow border when chosen.
class PositionTile : public TapTile
{
public:
    PositionTile(int position, std::function<void()> onTap, QWidget *parent)
        : TapTile(40, std::move(onTap), parent)
        , m_position(position)
    {
    }
    bool chosen = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // 0 bottom right: a quarter turn clockwise; 1 top right: as drawn; 2 top left: a quarter
        // turn counter-clockwise; 3 bottom left: a half turn.
        static const int angles[] = {90, 0, -90, 180};
        const QPixmap picture =
            AssetImage::pixmap(QStringLiteral("pip_position.png"), size() - QSize(8, 8), devicePixelRatioF());
        p.save();
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(angles[m_position]);
        // The origin now lies in the tile's centre, so drawing from minus half the size turns the
        // picture about its own middle. Pixmap sizes are in device pixels: 64 wide at a ratio of 2
        // is 32 logical, so x is -16.
        p.drawPixmap(QPointF(-picture.width() / picture.devicePixelRatio() / 2.0,
                             -picture.height() / picture.devicePixelRatio() / 2.0),
                     picture);
        p.restore();
        if (chosen || hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(chosen ? AppStyle::focusColor : QColor(255, 255, 255, 200), 2));
            // The pen is 2 wide and reaches 1 to each side of its line, so the inset of 1 keeps
            // the border inside the widget.
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
        }
    }

private:
    int m_position;
};

} // namespace

SettingPictureWidget::SettingPictureWidget(QWidget *parent)
    : QWidget(parent)
{
    const auto &l10n = appLocalizations();
    const PlayerRepository &player = locator<PlayerRepository>();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 0);
    column->setSpacing(12);

    auto *sizeBox = new QWidget();
    auto *sizeRow = new QHBoxLayout(sizeBox);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    m_size = new StepSlider(sizeBox);
    m_size->setRange(100, 600);
    m_size->setSingleStep(50);
    m_size->setPageStep(50);
    m_size->setFixedWidth(240);
    const int size = SettingRules::boundedWhole(player.getPictureSize(), 100, 600);
    // Rounds to a multiple of 50: 130 / 50 is 2.6, which gives 3 and so 150. It is set before the
    // connect below, so the label takes its first text from value().
    m_size->setValue(int(qRound(size / 50.0) * 50));
    m_sizeValue = new QLabel(QString::number(m_size->value()), sizeBox);
    m_sizeValue->setFont(AppFonts::textDarkTheme().titleMedium);
    m_sizeValue->setStyleSheet(QStringLiteral("color: white;"));
    m_sizeValue->setFixedWidth(48);
    sizeRow->addWidget(m_size);
    sizeRow->addWidget(m_sizeValue);
    connect(m_size, &QSlider::valueChanged, this, [this](int value) {
        const int snapped = qBound(100, int(qRound(value / 50.0) * 50), 600);
        if (snapped != value) {
            // Setting the snapped value emits valueChanged again, and that nested call writes the
            // label: 237 becomes 250, which snaps to itself and ends the chain. The return keeps
            // the old value off the label.
            m_size->setValue(snapped);
            return;
        }
        m_sizeValue->setText(QString::number(value));
    });
    column->addWidget(new SettingControlRow(QString(), l10n.text(u"pip_size"), sizeBox, this));

    auto *tilesBox = new QWidget();
    auto *tilesRow = new QHBoxLayout(tilesBox);
    tilesRow->setContentsMargins(0, 0, 0, 0);
    tilesRow->setSpacing(14);
    for (int i = 0; i < 4; ++i) {
        auto *tile = new PositionTile(i, [this, i] { choosePosition(i); }, tilesBox);
        m_tiles.append(tile);
        tilesRow->addWidget(tile);
    }
    column->addWidget(new SettingControlRow(QString(), l10n.text(u"pip_position"), tilesBox, this));
    column->addStretch(1);

    std::tie(m_ok, m_cancel) =
        addActionAndCancel(this, column, l10n.text(u"ok"), l10n.text(u"cancel"), [this] { save(); });

    const int stored = player.getPicturePostion();
    // Comes after the tiles are built because it marks one of them. A stored number outside 0 to 3
    // becomes 0, since choosePosition() would ignore it and leave no tile chosen.
    choosePosition(stored >= 0 && stored <= 3 ? stored : 0);
}

void SettingPictureWidget::choosePosition(int position)
{
    if (position < 0 || position > 3)
        return;
    m_position = position;
    for (int i = 0; i < m_tiles.size(); ++i) {
        static_cast<PositionTile *>(m_tiles[i])->chosen = i == position;
        // The chosen flag is a plain field, so the tile has to be told to repaint; going over all
        // tiles also clears the one chosen before.
        m_tiles[i]->update();
    }
}

void SettingPictureWidget::save()
{
    StorageRepository &storage = locator<StorageRepository>();
    storage.saveCoreData(QString::fromLatin1(StorageKeys::pipSize), SettingRules::sizeText(m_size->value()));
    storage.saveCoreData(QString::fromLatin1(StorageKeys::pipPosition), QString::number(m_position));
    if (Page *page = Page::of(this))
        page->closePage();
}

void SettingPictureWidget::keyPressEvent(QKeyEvent *event)
{
    // The four tiles form a row of their own; Up and Down treat the focused tile (or the chosen
    // one) as the row's stop.
    int tile = DialogPage::focusedIndex(m_tiles);
    if (tile < 0)
        tile = m_position;
    if (DialogPage::handleFocusKey(event, {m_size, m_tiles[tile], m_ok, m_cancel}, m_tiles))
        return;
    // The button pair is a row of its own, tried only when the first call did not use the key.
    if (DialogPage::handleFocusKey(event, {}, {m_ok, m_cancel}))
        return;
    QWidget::keyPressEvent(event);
}

void SettingPictureWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_focusedOnce)
        return;
    m_focusedOnce = true;
    QPointer<SettingPictureWidget> self(this);
    // Runs once control is back in the event loop, after the show event is done; the guard covers
    // a widget deleted by then.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->m_size->setFocus(Qt::OtherFocusReason);
    });
}
