#pragma once

#include <QString>
#include <QWidget>

class PageLayout;
class WText;

// Stands for a page whose subsystem has not landed yet: the page frame, so it has the back
// control of every page, titled with the translated title over a body that says it is empty.
class ServicePlaceholderPage : public QWidget {
    Q_OBJECT
public:
    // Titled with a message key's text.
    explicit ServicePlaceholderPage(QLatin1StringView titleKey, QWidget* parent = nullptr);
    // Titled with a text shown as it is (a note's own title).
    explicit ServicePlaceholderPage(const QString& title, QWidget* parent = nullptr);
    PageLayout* frame() const { return m_frame; }
    WText* bodyText() const { return m_bodyText; }

private:
    PageLayout* m_frame = nullptr;
    WText* m_bodyText = nullptr;
};

// Stands for a view inside another page (the home page's chat section or open notebook) whose
// subsystem has not landed yet: its translated title, centred.
QWidget* buildServicePlaceholderSection(QLatin1StringView titleKey, QWidget* parent = nullptr);
