#pragma once

#include "account/settings/settings_mixin.h"

#include <QList>
#include <QString>
#include <QWidget>

class DenyAppList;
class PageLayout;
class QScrollArea;
class SpCard;
class WText;

// The product's links (website, community) and the full list of recommended apps.
class ToolboxPage : public QWidget, public SettingsMixin {
    Q_OBJECT
public:
    static constexpr double kSideMargin = 16;
    static constexpr double kTopMargin = 8;
    static constexpr double kBottomMargin = 32;
    static constexpr double kBlockGap = 16;
    static constexpr double kLinkGap = 8;
    static constexpr double kHeadingGap = 12;
    static constexpr double kLinkOpacity = 0.6;

    explicit ToolboxPage(QWidget* parent = nullptr);

    // An address as the page shows it: without its scheme and trailing slashes.
    static QString shortAddress(const QString& url);
    // "common.get" in an English interface, else "common.download".
    static QString buttonLabel();

    PageLayout* frame() const { return m_frame; }
    QScrollArea* scrollArea() const { return m_scroll; }
    SpCard* linkCard() const { return m_linkCard; }
    // The short addresses beside the website and community rows.
    WText* websiteText() const { return m_websiteText; }
    WText* discordText() const { return m_discordText; }
    WText* appsHeading() const { return m_appsHeading; }
    DenyAppList* appList() const { return m_appList; }

private:
    QWidget* linkTitle(const QString& title, const QString& address, WText** addressText);

    PageLayout* m_frame = nullptr;
    QScrollArea* m_scroll = nullptr;
    SpCard* m_linkCard = nullptr;
    WText* m_websiteText = nullptr;
    WText* m_discordText = nullptr;
    WText* m_appsHeading = nullptr;
    DenyAppList* m_appList = nullptr;
};
