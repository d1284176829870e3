#pragma once

#include <QString>
#include <QWidget>

class WText;

// A titled block of a settings page: the title in upper case in the settings-section title
// style, slightly inset, and the block's content 6 units below it.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTitleInset = 4;
    static constexpr double kGap = 6;

    SettingsSection(const QString& title, QWidget* child, QWidget* parent = nullptr);

    WText* titleText() const { return m_title; }
    QWidget* child() const { return m_child; }

private:
    WText* m_title = nullptr;
    QWidget* m_child = nullptr;
};
