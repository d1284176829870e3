#pragma once

#include "chat_views_fixture.h"

#include "chat/agent/skill_loader.h"
#include "chat/agent/skill_permission.h"
#include "chat/agent/skill_provider.h"
#include "chat/recipes/recipe_and_skill_sheet.h"
#include "engine/method_channel.h"
#include "kit/ui/w_alert_views.h"
#include "kit/ui/w_route.h"
#include "platform/fake/w_fake_platform.h"
#include "platform/w_platform_channels.h"
#include "platform/w_platform_services.h"
#include "ui_kit/controls/w_toggles.h"

#include <QCborMap>
#include <QLabel>
#include <QMap>

namespace chattest {

// One method call the native side received.
struct ChannelCall {
    QString channel;
    QString method;
    QCborValue arguments;
};

// The skills tab's world: the chat views' fixture with the user's choices mounted, a fake
// system-settings pane, and the permission channels served by this machine unless a test
// answers them itself.
class SkillSheetTest : public ChatViewsTest {
protected:
    void SetUp() override
    {
        ChatViewsTest::SetUp();
        settings = std::make_shared<WFakeAppSettings>();
        WPlatformServices::setAppSettings(settings);
        SkillPermissionRegistry::resetForTests();
        WPlatformChannels::instance().serveDefaults();
        skills = std::make_unique<SkillProvider>();
        WKeys::instance().mount(skills.get());
    }
    void TearDown() override
    {
        while (ui.navigator && ui.navigator->canPop()) {
            ui.navigator->pop();
            QApplication::processEvents();
        }
        WKeys::instance().unmount(skills.get());
        skills.reset();
        WPlatformChannels::instance().serveDefaults();
        SkillPermissionRegistry::resetForTests();
        WPlatformServices::reset();
        ChatViewsTest::TearDown();
    }

    // Answers `channel` on the native side with `answer`, recording every call.
    void serve(const QString& channel, std::function<void(const engine::MethodResult&)> answer)
    {
        const engine::MethodChannel methods(&WPlatformChannels::instance().hostSide(), channel);
        methods.setMethodCallHandler(
            [this, channel, answer](const engine::MethodCall& call, const engine::MethodResult& result) {
                calls.append({ channel, call.method, call.arguments });
                answer(result);
            });
    }
    // Nothing answers `channel` on the native side.
    static void silence(const QString& channel)
    {
        engine::MethodChannel(&WPlatformChannels::instance().hostSide(), channel).setMethodCallHandler({});
    }
    static QCborMap grantedReply(const QCborValue& granted)
    {
        QCborMap data;
        data.insert(QStringLiteral("granted"), granted);
        QCborMap reply;
        reply.insert(QStringLiteral("status"), QStringLiteral("success"));
        reply.insert(QStringLiteral("data"), data);
        return reply;
    }

    // A loader over skill files held in memory, in the given id order.
    static std::shared_ptr<SkillLoader> memoryLoader(const QList<std::pair<QString, QString>>& files)
    {
        QStringList ids;
        QMap<QString, QString> texts;
        for (const auto& [id, text] : files) {
            ids.append(id);
            texts.insert(id, text);
        }
        return std::make_shared<SkillLoader>(ids, [texts](const QString& id) -> std::optional<QString> {
            if (!texts.contains(id))
                return std::nullopt;
            return texts.value(id);
        });
    }
    // A skill file; `permission` empty: none. A skill that names a permission ships switched off.
    static QString gatedSkill(
        const QString& name, const QString& description, const QString& permission = {}, const QString& emoji = {})
    {
        QString text = QStringLiteral("---\nname: ") + name + QStringLiteral("\ndescription: ") + description
            + QStringLiteral("\n");
        if (!permission.isEmpty() || !emoji.isEmpty()) {
            text += QStringLiteral("metadata:\n");
            if (!emoji.isEmpty())
                text += QStringLiteral("  emoji: '") + emoji + QStringLiteral("'\n");
            if (!permission.isEmpty())
                text += QStringLiteral("  ostclaw:\n    enabled: false\n    permission: '") + permission
                    + QStringLiteral("'\n");
        }
        return text + QStringLiteral("---\nInstructions of ") + name + QStringLiteral(".\n");
    }
    static SkillDef loadedSkill(const QString& id, const QString& text)
    {
        return memoryLoader({ { id, text } })->loadSkill(id);
    }

    // The sheet opened over the page; its outcome is the chosen recipe.
    std::shared_ptr<testsupport::TaskOutcome<std::optional<Recipe>>> openSheet(RecipeAndSkillSheet::Params params)
    {
        auto outcome = testsupport::watch(RecipeAndSkillSheet::show(ui.page, std::move(params)));
        QApplication::processEvents();
        return outcome;
    }
    RecipeAndSkillSheet* sheet() const { return ui.top<RecipeAndSkillSheet>(); }

    // The dialog of type T on top of the navigator, once it shows.
    template <typename T> T* dialog() const
    {
        T* shown = nullptr;
        testsupport::waitUntil([&] {
            WRoute* route = ui.navigator->currentRoute();
            shown = route ? qobject_cast<T*>(route->view()) : nullptr;
            return shown != nullptr;
        });
        return shown;
    }
    static QString textOf(QWidget* view, const char* name)
    {
        auto* label = view->findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text() : QString();
    }

    std::shared_ptr<WFakeAppSettings> settings;
    std::unique_ptr<SkillProvider> skills;
    QList<ChannelCall> calls;
};

} // namespace chattest
