/*
 * Gives chat tests small builders for notebooks and records, and a fixture whose storage, UI clock
 * and current time are under the test's control. The static helpers open a notebook's box through
 * ChatProvider's own store lookup and parse the stored JSON, so a test can compare what was
 * written with what a provider holds in memory.
 */
#pragma once

#include "chat/store/chat_provider.h"
#include "kit/kit_test_util.h"
#include "kit/store_test_util.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_day_utils.h"
#include "support/pluck.h"
#include "support/task_outcome.h"
#include "support/wait.h"

#include <QSignalSpy>

namespace chattest {

using Json = nlohmann::ordered_json;
using testsupport::await;

inline constexpr qint64 kChatNowMs = 1773144000000; // 2026-03-10

inline NotebookModel chatNotebook(qint64 id)
{
    NotebookModel model;
    model.id = id;
    return model;
}

inline ChatRecordModel record(std::optional<qint64> key, const QString& input = {})
{
    ChatRecordModel model;
    model.key = key;
    if (!input.isEmpty())
        model.input = input;
    return model;
}

inline QList<std::optional<qint64>> keysOf(const QList<ChatRecordModel>& list)
{
    return testsupport::pluck(list, &ChatRecordModel::key);
}

// Fresh preferences and boxes, the kit's manual clock and a fixed "now".
class ChatFixture : public kittest::StoreFixture {
protected:
    void SetUp() override
    {
        kittest::StoreFixture::SetUp();
        await(WStorageUtils::init());
        // From here on, delayed work waits until a test calls advance(), so no test depends on
        // real time.
        WUiClock::instance().setManual(true);
        WDayUtils::setClockForTesting([] { return kChatNowMs; });
    }
    void TearDown() override
    {
        // Undone in reverse order of SetUp, so neither the fixed time nor the manual clock leaks
        // into later tests.
        WDayUtils::setClockForTesting({});
        WUiClock::instance().setManual(false);
        kittest::StoreFixture::TearDown();
    }

    static std::shared_ptr<WBox> box(qint64 nid)
    {
        ChatStore store = ChatProvider::getStoreByNotebook(chatNotebook(nid));
        return await(store.init());
    }
    // The record stored under `key` in the notebook's box.
    static std::optional<ChatRecordModel> boxed(qint64 nid, const QString& key)
    {
        const std::optional<QString> text = box(nid)->get(key);
        if (!text)
            return std::nullopt;
        return ChatRecordModel::fromJson(Json::parse(text->toStdString()));
    }
    // The inputs of the box's records in the order they were last written.
    static QStringList writeOrder(qint64 nid)
    {
        QStringList inputs;
        // A record without an input adds an empty string, so the positions still match those in
        // the box.
        for (const QString& text : box(nid)->values())
            inputs.append(QString::fromStdString(Json::parse(text.toStdString()).value("input", std::string())));
        return inputs;
    }
};

} // namespace chattest
