/*
 * Checks ChatProvider's in-memory list against the notebook boxes beneath it. Adds, updates and
 * removals change the list and signal `changed`, while updates reach the box later, through
 * flush(), a timer or a following operation. Many tests therefore look at both sides and advance
 * the manual clock to show that a delayed write arrived, or that a cancelled one did not. The rest
 * cover sliced reading, closing a chat, and the settings kept per notebook.
 */
#include "chat_fixture.h"

#include "support/stderr_capture.h"

using namespace chattest;

namespace {

class ChatProviderTest : public ChatFixture {
protected:
    void SetUp() override
    {
        // The base must come first: it initializes the storage and sets the clock before a
        // provider or store exists.
        ChatFixture::SetUp();
        provider = std::make_unique<ChatProvider>();
        store = std::make_unique<ChatStore>(ChatProvider::getStoreByNotebook(chatNotebook(5)));
    }
    void TearDown() override
    {
        // Both objects go before the base teardown, while the storage and the manual clock they
        // work with are still set up.
        store.reset();
        provider.reset();
        ChatFixture::TearDown();
    }

    std::unique_ptr<ChatProvider> provider;
    // Belongs to notebook 5, so box(5) shows what is written through it.
    std::unique_ptr<ChatStore> store;
};

} // namespace

TEST_F(ChatProviderTest, StartLoadsNewestFirstAndSkipsUnreadableRecords)
{
    // Written straight to the box, out of key order and past the provider, since the provider
    // would not produce such broken records itself. Three are unreadable: a text where the key
    // should be a number, an array instead of an object, and a citation that is a plain string.
    std::shared_ptr<WBox> raw = box(5);
    raw->put("1", R"({"key":1,"input":"old"})");
    raw->put("3", R"({"key":3,"input":"new"})");
    raw->put("2", R"({"key":"two"})");
    raw->put("x", R"(["not", "a", "record"])");
    raw->put("y", R"({"output":{"citations":["a"]}})");
    raw->put("", R"({"input":"keyless"})");
    testsupport::StderrCapture capture;
    QSignalSpy changes(provider.get(), &ChatProvider::changed);
    await(provider->start(chatNotebook(5), *store));
    // Sorted by key from high to low, with the keyless record last; it is readable, so it is kept
    // and not skipped.
    EXPECT_EQ(keysOf(provider->list()), (QList<std::optional<qint64>> { 3, 1, std::nullopt }));
    EXPECT_EQ(provider->currentNotebook()->id, 5);
    // One signal for the whole load, not one for each record.
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(capture.text().count(QStringLiteral("skipped")), 3) << capture.text().toStdString();
}

TEST_F(ChatProviderTest, ALongChatIsReadOverSeveralTurnsKeepingWhatChangesMeanwhile)
{
    // Ten more than three full slices, so the reading needs at least four turns and ends with a
    // partial slice.
    const int count = 3 * ChatProvider::kStartSlice + 10;
    std::vector<ChatRecordModel> records;
    for (int i = 1; i <= count; ++i)
        records.push_back(record(i, QStringLiteral("q%1").arg(i)));
    // Goes through the store alone, so the provider knows nothing of these records until it
    // starts.
    await(store->setList(records));
    QSignalSpy changes(provider.get(), &ChatProvider::changed);

    // Each turn reads one slice, so the open never holds the event loop for the whole chat.
    auto reading = testsupport::watch(provider->start(chatNotebook(5), *store));
    // The list stays empty at this point instead of showing a partly read chat.
    EXPECT_FALSE(reading->done) << "a slice per turn";
    EXPECT_TRUE(provider->list().isEmpty());
    // An answer still streaming into the chat, a new question and a deletion while it is read.
    ChatRecordModel streamed = record(count, QStringLiteral("q%1").arg(count));
    streamed.ws_output = QStringLiteral("streamed text");
    await(provider->update(streamed, *store));
    await(provider->add(record(count + 1, QStringLiteral("new")), *store));
    await(provider->remove(record(1), *store));
    ASSERT_TRUE(testsupport::waitUntil([&] { return reading->done; }));
    // One record was added and one removed, so the size is back at `count`. Had the finished
    // reading simply replaced the list with what it read at first, the new question would be lost,
    // the streamed text gone and record 1 back.
    ASSERT_EQ(provider->list().size(), count);
    EXPECT_EQ(provider->list().at(0).input, QStringLiteral("new"));
    EXPECT_EQ(provider->list().at(1).ws_output, QStringLiteral("streamed text"));
    EXPECT_EQ(provider->list().last().key, 2);
    // One start and three changes make four, so the slices do not signal on their own.
    EXPECT_EQ(changes.count(), 4);

    // A stop, or a start of another chat, ends a reading: it never fills the list afterwards.
    auto stopped = testsupport::watch(provider->start(chatNotebook(5), *store));
    await(provider->stop());
    ASSERT_TRUE(testsupport::waitUntil([&] { return stopped->done; }));
    EXPECT_TRUE(provider->list().isEmpty());
    EXPECT_FALSE(provider->currentNotebook());
    // The second start overtakes the first while it is still reading. Both tasks must still
    // finish, or a caller awaiting the first would hang. Notebook 6 has no records, so anything
    // left in the list would have come from notebook 5.
    auto first = testsupport::watch(provider->start(chatNotebook(5), *store));
    auto other
        = testsupport::watch(provider->start(chatNotebook(6), ChatProvider::getStoreByNotebook(chatNotebook(6))));
    ASSERT_TRUE(testsupport::waitUntil([&] { return first->done; }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return other->done; }));
    EXPECT_EQ(provider->currentNotebook()->id, 6);
    EXPECT_TRUE(provider->list().isEmpty());
}

TEST_F(ChatProviderTest, AddStampsACopyWithoutNulls)
{
    await(provider->start(chatNotebook(5), *store));
    ChatRecordModel question = record(100, QStringLiteral("Why?"));
    // Times that differ from the fixed "now" and from each other, so it shows that add()
    // overwrites both in the copy it returns and stores.
    question.created_time = WDateTime::fromMillisecondsSinceEpoch(1);
    question.updated_time = WDateTime::fromMillisecondsSinceEpoch(2);
    const ChatRecordModel added = await(provider->add(question, *store));
    const WDateTime now = WDateTime::fromMillisecondsSinceEpoch(kChatNowMs);
    EXPECT_EQ(added.created_time, now);
    EXPECT_EQ(added.updated_time, now);
    EXPECT_EQ(question.created_time, WDateTime::fromMillisecondsSinceEpoch(1)) << "the caller's record is not kept";
    // A missing record becomes an empty text here, so the test fails on the check below instead of
    // dereferencing nothing.
    const QString text = box(5)->get("100").value_or(QString());
    EXPECT_TRUE(text.contains(QStringLiteral("\"input\":\"Why?\""))) << text.toStdString();
    EXPECT_EQ(boxed(5, "100")->created_time, now);

    // Without key and id the entry key is empty: a second such record replaces the first.
    await(provider->add(record(std::nullopt, QStringLiteral("a")), *store));
    await(provider->add(record(std::nullopt, QStringLiteral("b")), *store));
    EXPECT_EQ(boxed(5, "")->input, QStringLiteral("b"));
    // Record 100 and the one keyless record; the two keyless adds share an entry.
    EXPECT_EQ(box(5)->length(), 2);
    ChatRecordModel byId;
    byId.id = 77;
    // With no key set, the id serves as the entry key.
    EXPECT_EQ(ChatProvider::getKey(byId), "77");
}

TEST_F(ChatProviderTest, UpdatesChangeTheListAtOnceAndCoalesceBoxWrites)
{
    await(provider->start(chatNotebook(5), *store));
    await(provider->add(record(10, QStringLiteral("q1")), *store));
    await(provider->add(record(20, QStringLiteral("q2")), *store));
    // Taken after the two adds, so the difference further down counts just the updates' writes.
    const qint64 writesBefore = provider->boxWrites();
    QSignalSpy changes(provider.get(), &ChatProvider::changed);

    ChatRecordModel answer = record(20, QStringLiteral("q2"));
    answer.output = Output {};
    for (int i = 1; i <= 1000; ++i) {
        answer.output->answer = QString(i, QLatin1Char('x'));
        // Awaiting an update does not wait for its box write: the list has the new text at once,
        // while the box still holds the record as it was added.
        await(provider->update(answer, *store));
        ASSERT_EQ(provider->list().first().output->answer->size(), i);
    }
    EXPECT_EQ(changes.count(), 1000);
    // An update replaces the record where it stands, so streaming into a chat does not reorder it.
    EXPECT_EQ(keysOf(provider->list()), (QList<std::optional<qint64>> { 20, 10 }));
    EXPECT_FALSE(boxed(5, "20")->output) << "not written yet";
    // The thousand updates share one key, so one write is pending and it carries the last text,
    // 1000 characters long.
    EXPECT_EQ(provider->pendingWrites(), 1);
    provider->flush();
    EXPECT_EQ(provider->boxWrites(), writesBefore + 1);
    EXPECT_EQ(boxed(5, "20")->output->answer->size(), 1000);

    // The short timer writes them too.
    answer.output->answer = QStringLiteral("final");
    await(provider->update(answer, *store));
    // Advancing by exactly the delay is enough for the timer to fire; nothing calls flush() here.
    WUiClock::instance().advance(ChatProvider::kFlushDelayMs);
    EXPECT_EQ(provider->pendingWrites(), 0);
    EXPECT_EQ(boxed(5, "20")->output->answer, QStringLiteral("final"));

    // A record that is not in the list only reaches the box; the next start shows it.
    await(provider->update(record(5, QStringLiteral("elsewhere")), *store));
    EXPECT_EQ(provider->list().size(), 2);
    // The clock is not advanced between the update and this start, so record 5 has to appear
    // without the timer's help.
    await(provider->start(chatNotebook(5), *store));
    EXPECT_EQ(keysOf(provider->list()), (QList<std::optional<qint64>> { 20, 10, 5 }));
}

TEST_F(ChatProviderTest, OtherChangesAfterPendingUpdatesKeepCallOrder)
{
    await(provider->start(chatNotebook(5), *store));
    await(provider->add(record(10, QStringLiteral("first")), *store));
    await(provider->update(record(10, QStringLiteral("first updated")), *store));
    await(provider->add(record(30, QStringLiteral("second")), *store));
    // The pending update of record 10 has to be written before record 30 is added. If it waited
    // for the timer, "first updated" would come after "second".
    EXPECT_EQ(writeOrder(5), (QStringList { "first updated", "second" }));

    await(provider->update(record(30, QStringLiteral("second updated")), *store));
    // The update of record 30 is still pending when the record is removed; written afterwards, it
    // would bring the record back.
    await(provider->remove(record(30), *store));
    EXPECT_EQ(writeOrder(5), (QStringList { "first updated" }));
    EXPECT_EQ(keysOf(provider->list()), (QList<std::optional<qint64>> { 10 }));

    await(provider->update(record(10, QStringLiteral("late")), *store));
    await(provider->deleteAll(*store));
    // Gives a leftover write the chance to fire. The box must stay empty, so deleteAll() has to
    // settle the pending update as well as the stored records.
    WUiClock::instance().advance(ChatProvider::kFlushDelayMs);
    EXPECT_EQ(box(5)->length(), 0);
    EXPECT_TRUE(provider->list().isEmpty());
}

TEST_F(ChatProviderTest, DeletingNotebookChats)
{
    await(provider->start(chatNotebook(5), *store));
    await(provider->add(record(1), *store));
    ChatStore other = ChatProvider::getStoreByNotebook(chatNotebook(6));
    // Stored without the provider, so notebook 6 has a record although it was never opened.
    await(other.setItem(record(2)));
    // Set before the spy is created, so the count below covers the deletions and not this call.
    provider->setLoading(true);
    QSignalSpy changes(provider.get(), &ChatProvider::changed);

    // Another notebook: its box goes, the open chat stays, nobody is told.
    await(provider->deleteByNotebook(chatNotebook(6)));
    EXPECT_EQ(box(6)->length(), 0);
    EXPECT_EQ(provider->list().size(), 1);
    EXPECT_EQ(changes.count(), 0);

    // The open notebook: closed and told, even with an update still pending.
    await(provider->update(record(1, QStringLiteral("pending")), *store));
    // Drops the signal of the update above; the one counted below is then the deletion's own.
    changes.clear();
    await(provider->deleteByNotebook(chatNotebook(5)));
    EXPECT_EQ(box(5)->length(), 0);
    EXPECT_FALSE(provider->currentNotebook());
    EXPECT_FALSE(provider->loading());
    EXPECT_EQ(changes.count(), 1);
    // Past the flush delay, the pending update must not have put record 1 back into the deleted
    // box.
    WUiClock::instance().advance(ChatProvider::kFlushDelayMs);
    EXPECT_EQ(box(5)->length(), 0);

    // Several notebooks: the list empties, the current notebook and loading flag stay.
    await(provider->start(chatNotebook(7), ChatProvider::getStoreByNotebook(chatNotebook(7))));
    await(provider->add(record(3), ChatProvider::getStoreByNotebook(chatNotebook(7))));
    // A notebook that is not open, with a negative id: the id goes into the box name with its
    // sign, as the last check shows.
    await(ChatProvider::getStoreByNotebook(chatNotebook(-8)).setItem(record(4)));
    provider->setLoading(true);
    await(provider->deleteByNotebooks({ chatNotebook(7), chatNotebook(-8) }));
    EXPECT_EQ(box(7)->length() + box(-8)->length(), 0);
    EXPECT_TRUE(provider->list().isEmpty());
    EXPECT_EQ(provider->currentNotebook()->id, 7);
    EXPECT_TRUE(provider->loading());
    EXPECT_EQ(ChatProvider::getStoreByNotebook(chatNotebook(-8)).boxName(), "chat_-8");
}

TEST_F(ChatProviderTest, StopWithoutNotification)
{
    await(provider->start(chatNotebook(5), *store));
    await(provider->add(record(1), *store));
    provider->setLoading(true);
    QSignalSpy changes(provider.get(), &ChatProvider::changed);
    // Passing false clears the list, notebook and loading flag just the same and leaves out the
    // signal alone.
    await(provider->stop(false));
    EXPECT_TRUE(provider->list().isEmpty());
    EXPECT_FALSE(provider->currentNotebook());
    EXPECT_FALSE(provider->loading());
    EXPECT_EQ(changes.count(), 0);
    // Nothing is open any more, yet a plain stop() still signals.
    await(provider->stop());
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(ChatProviderTest, PreferencesPerNotebook)
{
    EXPECT_EQ(provider->currentPreference(), PreferenceModel {});
    PreferenceModel orphan;
    orphan.language = QStringLiteral("de");
    // The call fills in the nid of the object passed to it. No notebook is open, so the nid stays
    // unset, but the preference is stored all the same.
    provider->updateCurrentPreference(orphan);
    EXPECT_FALSE(orphan.nid);
    // The update returns nothing to await, so the event loop is drained before the stored map is
    // read.
    kittest::drainEvents();
    EXPECT_EQ(WStorageUtils::getMap("preference")->dump(), R"({"":{"language":"de"}})");

    await(provider->start(chatNotebook(5), *store));
    // Notebook 5 starts from the defaults and does not inherit the preference saved while no
    // notebook was open.
    EXPECT_EQ(provider->currentPreference(), PreferenceModel {});
    PreferenceModel chosen;
    chosen.length = QStringLiteral("short");
    chosen.citation = true;
    provider->updateCurrentPreference(chosen);
    // The caller's object now carries the notebook id, which is why it compares equal to the
    // stored preference below.
    EXPECT_EQ(chosen.nid, 5);
    EXPECT_EQ(provider->currentPreference(), chosen);

    // A new run reads them back.
    ChatProvider next;
    await(next.start(chatNotebook(5), *store));
    EXPECT_EQ(next.currentPreference(), chosen);
}

TEST_F(ChatProviderTest, CitationSourceFlags)
{
    // One flag is the text "true" and the other a real boolean, to show that just the boolean
    // switches the sources on.
    await(WStorageUtils::putMap("cite_source", Json { { "5", "true" }, { "6", true } }));
    ChatProvider fresh;
    EXPECT_FALSE(fresh.isCitationSourceEnabled());
    await(fresh.toggleCitSourceFlag());
    EXPECT_EQ(WStorageUtils::getMap("cite_source")->dump(), R"({"5":"true","6":true})") << "nothing without a notebook";

    await(fresh.start(chatNotebook(5), *store));
    EXPECT_FALSE(fresh.isCitationSourceEnabled()) << "the text \"true\" is not true";
    await(fresh.start(chatNotebook(6), *store));
    EXPECT_TRUE(fresh.isCitationSourceEnabled());

    // Notebook 9 has no entry, which counts as off, so the first toggle turns it on and the second
    // off again.
    await(fresh.start(chatNotebook(9), *store));
    await(fresh.toggleCitSourceFlag());
    EXPECT_TRUE(fresh.isCitationSourceEnabled());
    await(fresh.toggleCitSourceFlag());
    EXPECT_FALSE(fresh.isCitationSourceEnabled());
    kittest::drainEvents();
    const Json stored = *WStorageUtils::getMap("cite_source");
    // The flag is stored as false, not removed: a missing entry would give null here, which is not
    // equal to false.
    EXPECT_EQ(stored.value("9", Json()), Json(false));
    // Toggling notebook 9 rewrote this entry too: the text "true", which was read as off, is now
    // stored as a real false.
    EXPECT_EQ(stored.value("5", Json()), Json(false));
}
