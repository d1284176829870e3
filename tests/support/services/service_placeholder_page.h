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
    explicit ServicePlaceholderPage(const QString& titleKey, QWidget* parent = nullptr);
    const QString& titleKey() const { return m_titleKey; }
    PageLayout* frame() const { return m_frame; }
    WText* bodyText() const { return m_bodyText; }

private:
    QString m_titleKey;
    PageLayout* m_frame = nullptr;
    WText* m_bodyText = nullptr;
};

// Stands for a view inside another page (the home page's chat section or open notebook) whose
// subsystem has not landed yet: its translated title, centred.
QWidget* buildServicePlaceholderSection(const QString& titleKey, QWidget* parent = nullptr);
