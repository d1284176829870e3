#pragma once

#include "account/settings/settings_mixin.h"
#include "account/settings/settings_page.h"
#include "ui_kit/dialogs/mac_sub_page_dialog.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

class QScrollArea;
class WText;
class WUiAnimation;

// One entry of the settings window's left column: an icon and a title, bold on a filled
// background while its section is the active one.
class SettingsNavEntry : public QWidget {
    Q_OBJECT
public:
    SettingsNavEntry(
        QString id, const QString& title, const QString& icon, std::function<void()> onTap, QWidget* parent = nullptr);

    const QString& id() const { return m_id; }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    WText* titleText() const { return m_title; }
    // The fill behind an active entry.
    static WColor activeFill();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_id;
    QString m_titleText;
    bool m_active = false;
    WText* m_title = nullptr;
};

// The settings window: the page's sections listed on the left, the whole settings page scrolling
// on the right. Clicking an entry scrolls to its section; scrolling moves the highlight to the
// last section whose top lies less than 160 pixels below the window's top. Opening it refreshes
// the signed-in user's profile once.
class MacSettingsDialog : public MacSettingsPanel, public SettingsMixin {
    Q_OBJECT
public:
    static constexpr double kWidth = 720;
    static constexpr int kMinWidth = 480;
    static constexpr int kMaxWidth = 720;
    static constexpr double kHeight = 560;
    static constexpr double kSideWidth = 200;
    static constexpr double kHeaderHeight = 52;
    static constexpr double kPageHorizontalMargin = 20;
    static constexpr double kPageVerticalMargin = 16;
    // A section counts as reached once its top lies above this many pixels from the window's top.
    static constexpr int kTrackLine = 160;
    static constexpr int kScrollMs = 220;

    struct NavSection {
        QString id;
        QLatin1StringView title; // message key
        QString icon; // resource
    };
    // "account", "support", "apps", in the page's order.
    static const QList<NavSection>& navSections();

    struct Options {
        // The recommended apps; the deployment's when none.
        std::optional<QList<WAppItemModel>> apps {};
    };

    explicit MacSettingsDialog(Options options, QWidget* parent = nullptr);
    explicit MacSettingsDialog(QWidget* parent = nullptr)
        : MacSettingsDialog(Options {}, parent)
    { }

    // Opens the settings window over `context`'s window; completes when it closes.
    static QCoro::Task<void> show(QWidget* context, Options options);
    static QCoro::Task<void> show(QWidget* context) { return show(context, Options {}); }

    QSize panelSize(const QSize& window) const override;

    const QString& activeSection() const { return m_active; }
    // Scrolls the page until the section's top reaches the top of the visible area (as far as the
    // page scrolls), then makes it the active one. A section without a key, or not built, does
    // nothing.
    void scrollToSection(const QString& id);

    SettingsPage* settingsPage() const { return m_settingsPage; }
    QScrollArea* scrollArea() const { return m_scroll; }
    SettingsNavEntry* entry(const QString& id) const;
    QWidget* closeButton() const { return m_close; }
    WText* titleText() const { return m_title; }
    const SettingsSectionKeys& sectionKeys() const { return m_sectionKeys; }
    bool isScrolling() const;

protected:
    void applyLook() override;

private:
    void buildContent();
    QWidget* buildSide();
    QWidget* buildMain(Options options);
    void onScroll();
    void setActive(const QString& id);

    Options m_options;
    SettingsSectionKeys m_sectionKeys;
    QString m_active = QStringLiteral("account");
    QList<SettingsNavEntry*> m_entries;
    WText* m_title = nullptr;
    QWidget* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    SettingsPage* m_settingsPage = nullptr;
    QPointer<WUiAnimation> m_animation;
};
