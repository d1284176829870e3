#pragma once

#include <QPointer>
#include <QWidget>

// The root view placed around the application: it sets the translation service up with the
// supported locales, the fallback and the current language of WLocaleUtils, and carries the
// application's view, which the service re-translates on every language switch.
class WI18nWrapper : public QWidget {
    Q_OBJECT
public:
    explicit WI18nWrapper(QWidget* child, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<QWidget> m_child;
};
