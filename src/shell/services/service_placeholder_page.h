#pragma once

#include <QString>
#include <QWidget>

// Stands for a page whose subsystem has not landed yet: its translated title, centred.
class ServicePlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit ServicePlaceholderPage(const QString& titleKey, QWidget* parent = nullptr);
    const QString& titleKey() const { return m_titleKey; }

private:
    QString m_titleKey;
};
