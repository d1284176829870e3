#pragma once

#include "account/settings/settings_mixin.h"
#include "kit/models/w_app_item_model.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class SettingsSection;
class SpCard;
class WAppList;
class WText;

// Where the settings window finds one block of the page: the page puts the block in it.
struct SettingsSectionKey {
    QString label;
    QPointer<QWidget> section {};
};
using SettingsSectionKeys = QHash<QString, std::shared_ptr<SettingsSectionKey>>;

// The settings page's body: the account rows, the support block, the recommended apps and the
// footer with sign-out, contact and the product's links. The settings window gives it its frame
// and its scrolling. A space before the footer, set once after the first frame, brings the
// footer towards the window's bottom when the content is short.
class SettingsPage : public QWidget, public SettingsMixin {
    Q_OBJECT
public:
    static constexpr int kShownApps = 3;
    static constexpr double kSideMargin = 20;
    static constexpr double kBlockGap = 20;
    static constexpr double kAppIcon = 44;
    static constexpr double kLinkGap = 14;

    struct Params {
        // Blocks whose id has a key ("account", "support", "apps") are put in it.
        std::optional<SettingsSectionKeys> sectionKeys {};
        // Refresh the user's profile on creation; the settings window does it itself.
        bool initUser = true;
        // The recommended apps; the deployment's when none.
        std::optional<QList<WAppItemModel>> apps {};
    };

    explicit SettingsPage(Params params, QWidget* parent = nullptr);
    explicit SettingsPage(QWidget* parent = nullptr)
        : SettingsPage(Params {}, parent)
    { }

    // The deployment's recommended apps.
    static QList<WAppItemModel> deploymentApps();

    SpCard* accountCard() const { return m_accountCard; }
    SettingsSection* supportSection() const { return m_support; }
    QWidget* appsBlock() const { return m_apps; }
    WText* appsHeading() const { return m_appsHeading; }
    QWidget* seeAll() const { return m_seeAll; }
    SpCard* appsCard() const { return m_appsCard; }
    WAppList* appList() const { return m_appList; }
    QWidget* logoutButton() const { return m_logout; }
    WText* contactLine() const { return m_contact; }
    // Terms, website, X and community, in that order.
    const QList<WText*>& links() const { return m_links; }
    QWidget* bottomSpace() const { return m_bottomSpace; }
    QWidget* anchor() const { return m_anchor; }
    // Whether the anchor has reported its position yet.
    bool anchorReported() const { return m_anchorReported; }

    // The anchor lies at `offset` in window coordinates: sets the bottom space (once per page).
    void handleAnchorInit(QPointF offset);

private:
    QWidget* buildAccountBlock();
    QWidget* buildSupportBlock();
    QWidget* buildAppsBlock(const QList<WAppItemModel>& apps);
    QWidget* buildFooter();
    QWidget* wrapSection(const QString& id, QWidget* block);
    void waitForFirstFrame();

    std::optional<SettingsSectionKeys> m_sectionKeys;
    SpCard* m_accountCard = nullptr;
    SettingsSection* m_support = nullptr;
    QWidget* m_apps = nullptr;
    WText* m_appsHeading = nullptr;
    QWidget* m_seeAll = nullptr;
    SpCard* m_appsCard = nullptr;
    WAppList* m_appList = nullptr;
    QWidget* m_logout = nullptr;
    WText* m_contact = nullptr;
    QList<WText*> m_links;
    QWidget* m_bottomSpace = nullptr;
    QWidget* m_anchor = nullptr;
    bool m_anchorReported = false;
};
