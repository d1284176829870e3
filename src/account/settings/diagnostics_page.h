#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

class PageLayout;
class QLabel;
class QScrollArea;
class WButtonLegacy;
class WText;

// The hidden support page, reached by a tap gesture on the settings page: every stored
// preference as JSON, and buttons that copy it, share the database file, delete local audio and
// store files, or wipe the caches and go back to the sign-in page.
class DiagnosticsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDumpHeight = 40;
    static constexpr double kItemGap = 6;
    static constexpr double kBottomSpace = 16;
    static constexpr double kSideInset = 16;

    explicit DiagnosticsPage(QWidget* parent = nullptr);

    PageLayout* frame() const { return m_frame; }
    WText* sectionTitle() const { return m_sectionTitle; }
    QScrollArea* dumpArea() const { return m_dumpArea; }
    QLabel* dumpText() const { return m_dumpText; }
    // The buttons, top to bottom; the one labelled `label`, else null.
    const QList<WButtonLegacy*>& buttons() const { return m_buttons; }
    WButtonLegacy* button(const QString& label) const;

    // Every preference by its key, as one JSON text.
    static QString preferenceDump();

    // The button actions. A failure is thrown after the indicator came down.
    static QCoro::Task<void> deleteAudios();
    static QCoro::Task<void> deleteHive();
    static QCoro::Task<void> shareDatabase();
    QCoro::Task<void> copyDump();
    QCoro::Task<void> clearCacheAndShowLogin();

private:
    PageLayout* m_frame = nullptr;
    WText* m_sectionTitle = nullptr;
    QScrollArea* m_dumpArea = nullptr;
    QLabel* m_dumpText = nullptr;
    QList<WButtonLegacy*> m_buttons;
};
