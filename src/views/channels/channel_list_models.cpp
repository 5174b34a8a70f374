/*
 * Supplies the rows of the category and channel lists and paints them. The models turn state such
 * as selection, counts or a carried row into roles and avoid a full reset when the list itself is
 * unchanged; the delegates draw from those roles and from the hovered row and scroll offset kept
 * by MarqueeListView. While a row is hovered, the view's timer repaints it and paintMarqueeText()
 * slides a name too long for its space. Logos are requested from within painting, and the loader's
 * signal repaints the viewport.
 */
#include "views/channels/channel_list_models.h"

#include "l10n/app_localizations.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_style.h"
#include "shared/widgets/network_image.h"
#include "shared/widgets/network_image_loader.h"
#include "views/channels/live_icons.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kCategoryRowHeight = 52;
constexpr int kChannelRowHeight = 60;
constexpr qreal kMarqueeSpeed = 50.0; // px per second
constexpr qreal kMarqueeGap = 48.0;

} // namespace

// ---------------------------------------------------------------- CategoryListModel

CategoryListModel::CategoryListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

QString CategoryListModel::labelOf(const CategoryModel &category)
{
    const auto &l10n = appLocalizations();
    if (category.id == QLatin1String("all"))
        return l10n.text(u"default_Category");
    if (category.id == QLatin1String("recent"))
        return l10n.text(u"recently_viewed");
    if (category.id == QLatin1String("continue-watching"))
        return l10n.text(u"resume_to_watch");
    if (category.id == QLatin1String("favorites"))
        return l10n.text(u"favorite");
    return category.title;
}

void CategoryListModel::setCategories(const CategoryModelList &categories, const std::vector<int> &counts)
{
    if (categories == m_categories && counts == m_counts)
        return;
    // Only the counts differ, so CountRole is enough; a reset would make attached views drop their
    // current index and lay out the rows again.
    if (categories == m_categories) {
        m_counts = counts;
        if (!m_categories.isEmpty())
            emit dataChanged(index(0), index(int(m_categories.size()) - 1), {CountRole});
        return;
    }
    // m_selected and m_dragged are left alone here: they are plain row numbers and mark whatever
    // now stands at that row.
    beginResetModel();
    m_categories = categories;
    m_counts = counts;
    endResetModel();
}

void CategoryListModel::touch(int row)
{
    // Row -1 stands for none, and an old row may lie past the end of a shorter list; both are
    // ignored here, so callers needn't check.
    if (row >= 0 && row < m_categories.size())
        emit dataChanged(index(row), index(row));
}

void CategoryListModel::setSelected(int row, bool focused)
{
    // A change of focus alone must also repaint, since FocusedRole depends on both values.
    if (row == m_selected && focused == m_focused)
        return;
    const int old = m_selected;
    m_selected = row;
    m_focused = focused;
    touch(old);
    touch(row);
}

void CategoryListModel::setDragged(int row)
{
    const int old = m_dragged;
    m_dragged = row;
    touch(old);
    touch(row);
}

int CategoryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_categories.size());
}

QVariant CategoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_categories.size() || !m_categories[index.row()])
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return labelOf(*m_categories[row]);
    case CountRole:
        // The counts may be shorter than the category list; a category without one shows 0.
        return row < int(m_counts.size()) ? m_counts[row] : 0;
    case SelectedRole:
        return row == m_selected;
    case FocusedRole:
        return row == m_selected && m_focused;
    case DraggedRole:
        return row == m_dragged;
    default:
        return {};
    }
}

// ---------------------------------------------------------------- ChannelListModel

ChannelListModel::ChannelListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void ChannelListModel::setChannels(const ChannelModelList &channels)
{
    // Same buffer and size means the same implicitly shared list: while m_channels holds a
    // reference, a change to the caller's list goes to a detached copy. This spares comparing the
    // entries.
    if (channels.constData() == m_channels.constData() && channels.size() == m_channels.size())
        return;
    // Another list with equal entries is adopted, so the next call with it takes the short way out
    // above, and its rows are repainted without a reset.
    if (channels.size() == m_channels.size() && std::equal(channels.cbegin(), channels.cend(), m_channels.cbegin())) {
        m_channels = channels;
        if (!m_channels.isEmpty())
            emit dataChanged(index(0), index(int(m_channels.size()) - 1));
        return;
    }
    beginResetModel();
    m_channels = channels;
    endResetModel();
}

void ChannelListModel::setSelected(int row)
{
    if (row == m_selected)
        return;
    const int old = m_selected;
    m_selected = row;
    if (old >= 0 && old < m_channels.size())
        emit dataChanged(index(old), index(old), {SelectedRole});
    if (row >= 0 && row < m_channels.size())
        emit dataChanged(index(row), index(row), {SelectedRole});
}

void ChannelListModel::setShowArchiveIcon(bool show)
{
    if (show == m_showArchive)
        return;
    m_showArchive = show;
    if (!m_channels.isEmpty())
        emit dataChanged(index(0), index(int(m_channels.size()) - 1), {ArchiveRole});
}

int ChannelListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_channels.size());
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_channels.size() || !m_channels[index.row()])
        return {};
    const ChannelModel &channel = *m_channels[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return channel.title.toString();
    case IconRole:
        return channel.icon.toString();
    case ArchiveRole:
        return m_showArchive && channel.tvArchive;
    case LikedRole:
        return channel.liked;
    case SelectedRole:
        return index.row() == m_selected;
    default:
        return {};
    }
}

// ---------------------------------------------------------------- MarqueeListView

MarqueeListView::MarqueeListView(QWidget *parent)
    : QListView(parent)
{
    // Without tracking, moves arrive only while a button is held, and hovering would go unnoticed.
    setMouseTracking(true);
    // Holds because both delegates below return one fixed size; rows of varying height would be
    // laid out wrongly.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSpacing(0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; outline: none; }"
                                 " QScrollBar:vertical { width: 6px; background: transparent; }"
                                 " QScrollBar::handle:vertical { background: rgba(255,255,255,60);"
                                 " border-radius: 3px; min-height: 30px; }"
                                 " QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
    // About 30 repaints a second, limited to the hovered row; at 50 px per second the text moves
    // some 1.65 px per tick.
    m_tick.setInterval(33);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        if (m_hovered >= 0 && model())
            update(model()->index(m_hovered, 0));
    });
    // Logos arrive one by one; repaint what is on screen.
    connect(&NetworkImageLoader::instance(), &NetworkImageLoader::loaded, this, [this] { viewport()->update(); });
}

qreal MarqueeListView::marqueeOffset() const
{
    // Pixels since the hover began, growing without wrapping: 2000 ms * 50 / 1000 = 100 px. The
    // clock is invalid until the first hover, which gives 0.
    return m_since.isValid() ? m_since.elapsed() * kMarqueeSpeed / 1000.0 : 0.0;
}

void MarqueeListView::setHovered(int row)
{
    // Mouse moves within one row end here; restarting the clock for them would make the text jump
    // back to its start.
    if (row == m_hovered)
        return;
    const int old = m_hovered;
    m_hovered = row;
    if (row >= 0) {
        m_since.restart();
        m_tick.start();
    } else {
        m_tick.stop();
    }
    if (model()) {
        if (old >= 0)
            update(model()->index(old, 0));
        if (row >= 0)
            update(model()->index(row, 0));
    }
}

void MarqueeListView::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(indexAt(event->position().toPoint()).row());
    QListView::mouseMoveEvent(event);
}

void MarqueeListView::leaveEvent(QEvent *event)
{
    setHovered(-1);
    QListView::leaveEvent(event);
}

// ---------------------------------------------------------------- painting

void paintMarqueeText(QPainter &painter, const QRectF &rect, const QString &text, const QFont &font,
                      const QColor &color, bool scrolling, qreal offset)
{
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(text);
    const bool rtl = text.isRightToLeft();
    // A name that fits stays still even when hovered; a longer one at rest is cut with an
    // ellipsis.
    if (!scrolling || width <= rect.width()) {
        painter.drawText(rect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                         metrics.elidedText(text, Qt::ElideRight, rect.width()));
        painter.restore();
        return;
    }
    painter.setClipRect(rect);
    // One cycle is the text plus its gap. For a 300 px name in a 200 px rect, span is 348; an
    // offset of 400 gives a shift of 52, so the copies start 52 px before the rect's left edge and
    // 296 px after it. Two copies suffice because the text is wider than the rect: once the first
    // has slid out, the second still reaches the far edge.
    const qreal span = width + kMarqueeGap;
    const qreal shift = std::fmod(offset, span);
    for (int copy = 0; copy < 2; ++copy) {
        // Right-to-left text begins with its end flush on the right edge and slides right, with
        // the second copy following from the left.
        const qreal x = rtl ? rect.right() - width + shift - copy * span : rect.left() - shift + copy * span;
        painter.drawText(QRectF(x, rect.top(), width + 2, rect.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    painter.restore();
}

namespace {

const MarqueeListView *marqueeOf(const QStyleOptionViewItem &option)
{
    return qobject_cast<const MarqueeListView *>(option.widget);
}

bool hovered(const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // The view's own hovered row is preferred, because its scroll clock starts together with that
    // row; other views fall back to the style state.
    const MarqueeListView *view = marqueeOf(option);
    return view ? view->hoveredRow() == index.row() : bool(option.state & QStyle::State_MouseOver);
}

} // namespace

void CategoryItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.data(CategoryListModel::DraggedRole).toBool())
        return; // the row travels with the pointer; its place stays empty
    const bool selected = index.data(CategoryListModel::SelectedRole).toBool();
    const bool focused = index.data(CategoryListModel::FocusedRole).toBool();
    const bool hover = hovered(option, index);
    const bool rtl = option.direction == Qt::RightToLeft;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Hovered rows grow slightly: the resting row is inset a little more.
    const qreal inset = hover ? 2.0 : 4.0;
    // In a 200 x 52 row the resting box is 184 x 44 and the hovered one 188 x 48.
    const QRectF box = QRectF(option.rect).adjusted(inset + 2, inset, -inset - 6, -inset);
    QColor ground = AppStyle::surfaceColor;
    if (focused || hover)
        ground = QColor(255, 255, 255, 60);
    painter->setBrush(ground);
    painter->setPen(selected ? QPen(AppStyle::focusColor, AppStyle::focusBorderWidth) : Qt::NoPen);
    painter->drawRoundedRect(box, 8, 8);

    const QColor text = selected ? AppStyle::focusColor : QColor(Qt::white);
    const QFont font = AppFonts::sized(AppFonts::textDarkTheme().titleSmall, 16);
    const QString count = QString::number(index.data(CategoryListModel::CountRole).toInt());
    const QFontMetricsF metrics(font);
    const qreal countWidth = metrics.horizontalAdvance(count) + 8;
    // The label gives up the count's width, the 12 px margins and an 8 px gap. In a 184 px box
    // with a 30 px count it is 184 - 12 - 50 = 122 px wide. For right-to-left the two swap sides
    // with widths kept: the count starts at 12 and the label at 50, ending at 172, again 12 px
    // from the edge.
    QRectF labelRect = box.adjusted(12, 0, -12 - countWidth - 8, 0);
    QRectF countRect(box.right() - 12 - countWidth, box.top(), countWidth, box.height());
    if (rtl) {
        labelRect.moveLeft(box.left() + 12 + countWidth + 8);
        countRect.moveLeft(box.left() + 12);
    }
    const MarqueeListView *view = marqueeOf(option);
    paintMarqueeText(*painter, labelRect, index.data(Qt::DisplayRole).toString(), font, text, hover,
                     view ? view->marqueeOffset() : 0.0);
    painter->setFont(font);
    painter->setPen(selected ? AppStyle::focusColor : AppStyle::dimTextColor);
    painter->drawText(countRect, Qt::AlignVCenter | (rtl ? Qt::AlignLeft : Qt::AlignRight), count);
    painter->restore();
}

QSize CategoryItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(200, kCategoryRowHeight);
}

void ChannelItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool selected = index.data(ChannelListModel::SelectedRole).toBool();
    const bool hover = hovered(option, index);
    const bool rtl = option.direction == Qt::RightToLeft;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(option.rect).adjusted(4, 4, -10, -4);
    painter->setBrush(hover ? QColor(255, 255, 255, 60) : AppStyle::surfaceColor);
    painter->setPen(selected ? QPen(AppStyle::focusColor, AppStyle::focusBorderWidth) : Qt::NoPen);
    painter->drawRoundedRect(box, 8, 8);

    const QFont numberFont = AppFonts::sized(AppFonts::textDarkTheme().bodyMedium, 14);
    const QFont nameFont = AppFonts::sized(AppFonts::textDarkTheme().titleSmall, 16);
    // Positions below are worked out left to right and flipped within the box at the last moment,
    // so x and right never need a second version. In a box from 4 to 230, the number's rect of 14
    // to 58 moves to 4 + 230 - 58 = 176, keeping its 10 px margin on the other side.
    auto mirrored = [&](QRectF r) {
        if (rtl)
            r.moveLeft(box.left() + box.right() - r.right());
        return r;
    };

    // Number
    qreal x = box.left() + 10;
    const QRectF numberRect = mirrored(QRectF(x, box.top(), 44, box.height()));
    painter->setFont(numberFont);
    painter->setPen(AppStyle::dimTextColor);
    painter->drawText(numberRect, Qt::AlignCenter, QString::number(index.row() + 1));
    x += 50;

    // Logo, or the placeholder while it loads and when it fails
    const QRectF logoRect = mirrored(QRectF(x, box.top() + 8, 64, box.height() - 16));
    const QString url = index.data(ChannelListModel::IconRole).toString();
    QImage logo;
    if (!url.isEmpty()) {
        NetworkImageLoader &loader = NetworkImageLoader::instance();
        logo = loader.cached(url);
        // Painting runs again on each hover tick and each loaded logo, so the pending and failed
        // checks keep one address from being requested over and over. Once the image is cached, a
        // later paint picks it up.
        if (logo.isNull() && !loader.isPending(url) && !loader.hasFailed(url))
            loader.request(url);
    }
    if (!logo.isNull())
        paintImageFitted(*painter, logo, logoRect, false);
    else
        LiveIcons::paintLogoPlaceholder(*painter, logoRect);
    x += 74;

    // Trailing marks: star and archive clock
    qreal right = box.right() - 10;
    // Each mark shown moves `right` inward and the name gets what is left, so marks must be placed
    // before it. In a 400 px row the name has 242 px without marks and 184 px with both.
    if (index.data(ChannelListModel::LikedRole).toBool()) {
        LiveIcons::paintStar(*painter, mirrored(QRectF(right - 22, box.center().y() - 11, 22, 22)), AppStyle::focusColor);
        right -= 30;
    }
    if (index.data(ChannelListModel::ArchiveRole).toBool()) {
        LiveIcons::paintClock(*painter, mirrored(QRectF(right - 20, box.center().y() - 10, 20, 20)), Qt::white);
        right -= 28;
    }

    const MarqueeListView *view = marqueeOf(option);
    paintMarqueeText(*painter, mirrored(QRectF(x, box.top(), right - x, box.height())),
                     index.data(Qt::DisplayRole).toString(), nameFont, QColor(Qt::white),
                     hover, view ? view->marqueeOffset() : 0.0);
    painter->restore();
}

QSize ChannelItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // The height leaves a 52 px box after the 4 px insets, and so a logo area of 64 x 36.
    return QSize(240, kChannelRowHeight);
}
