#pragma once

#include <QWidget>

#include <functional>

// The root view around the application: sets up the translation service from the interface
// locales (supported locales, fallback, current language, taken at construction) and hosts the
// view `builder` makes. Views retranslate on QEvent::LanguageChange or WI18n::localeChanged.
class WI18nWrapper : public QWidget {
public:
    explicit WI18nWrapper(const std::function<QWidget*()>& builder, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }

private:
    QWidget* m_child = nullptr;
};
