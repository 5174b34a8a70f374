#pragma once

#include "models/contents_type.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

// A label above a one-line field; the border turns red when not valid; every change runs the
// change action with the text.
class NormalInputWidget : public QWidget
{
    Q_OBJECT
public:
    NormalInputWidget(const QString &label, const QString &hint, int height = 44, int maxLength = 0,
                      QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QString text() const;
    void setText(const QString &text);
    void setValid(bool valid);
    bool isValid() const { return m_valid; }
    void setOnChange(std::function<void(const QString &)> action) { m_onChange = std::move(action); }

private:
    void restyle();
    QLineEdit *m_field;
    bool m_valid = true;
    std::function<void(const QString &)> m_onChange;
};

// The PIN field: at most four characters (any, digits offered first) shown as "•", hint "****",
// centred with wide spacing; white border when valid, red otherwise, darker ground while focused.
// Enter gives up the focus and submits.
class LockInputWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LockInputWidget(QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QString text() const;
    void clear();
    void setValid(bool valid);
    bool isValid() const { return m_valid; }
    void setOnSubmit(std::function<void(const QString &)> action) { m_onSubmit = std::move(action); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restyle();
    QLineEdit *m_field;
    bool m_valid = true;
    std::function<void(const QString &)> m_onSubmit;
};

// The rounded search field of the browsing pages. Without a change action it drives the content
// state's first or second search text and starts from its current value; with one, every change
// goes to that action instead and the content state is never touched.
class SearchView : public QWidget
{
    Q_OBJECT
public:
    struct Options {
        ContentsType kind = ContentsType::channel;
        bool firstText = true;       // searchTitle (items) or secondSearchTitle (categories)
        bool iconLeading = true;     // search icon first, clear button last; reversed when off
        QString hint;                // empty: the localized "Search"
        QString initialText;         // used only with a change action
        std::function<void(const QString &)> onChange;
    };

    explicit SearchView(Options options, QWidget *parent = nullptr);

    // The focus handle pages move the keyboard focus into.
    QLineEdit *field() const { return m_field; }
    QString text() const;
    bool isClearVisible() const;
    void clear();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void textChanged(const QString &text);
    Options m_options;
    QLineEdit *m_field;
    QToolButton *m_clear;
    QWidget *m_icon;
};
