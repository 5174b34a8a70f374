/*
 * Lists the interface languages and applies the chosen one through LocalizationBloc. The
 * constructor picks the row of the stored language code, and the first show with a chosen row far
 * down scrolls the list towards it.
 */
#include "views/setting/setting_language_widget.h"

#include "blocs/localization/localization_bloc.h"
#include "repositories/storage/storage_repository.h"
#include "shared/config/service_registry.h"
#include "shared/utils/setting_rules.h"
#include "shared/widgets/text_btn.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

SettingLanguageWidget::SettingLanguageWidget(std::function<void()> onApplied, QWidget *parent)
    : SettingChoiceWidget(parent)
    , m_onApplied(std::move(onApplied))
{
    m_chosen = SettingRules::languageRow(
        locator<StorageRepository>().getCoreData(QString::fromLatin1(StorageKeys::languageCode)));
    for (const auto &language : SettingRules::languages())
        addRow(language.name);
    // The first row stands in when no language matches, but m_chosen stays negative so that save()
    // refuses until a row is picked.
    finishRows(qMax(0, m_chosen));
}

bool SettingLanguageWidget::save()
{
    if (m_chosen < 0)
        return false;
    locator<LocalizationBloc>().selectLanguage(SettingRules::languages()[size_t(m_chosen)].code);
    return true;
}

void SettingLanguageWidget::afterClose()
{
    if (m_onApplied)
        m_onApplied();
}

void SettingLanguageWidget::showEvent(QShowEvent *event)
{
    SettingChoiceWidget::showEvent(event);
    if (m_scrolled || m_chosen <= 5)
        return;
    m_scrolled = true;
    // After the first layout: bring the row three above the chosen one to the top.
    QPointer<SettingLanguageWidget> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Scrolling starts only for rows from 6 on, so the index does not fall below 3. Row 10
        // brings row 7 to the top, unless the bar reaches its maximum first.
        CheckItem *top = self->row(self->m_chosen - 3);
        QScrollBar *bar = self->scrollArea()->verticalScrollBar();
        auto *animation = new QPropertyAnimation(bar, "value", self);
        animation->setDuration(300);
        animation->setEndValue(qMin(bar->maximum(), top->y()));
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}
