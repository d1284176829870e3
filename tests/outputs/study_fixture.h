/*
 * Supplies the study tests with sample items, notes and a fixture that makes decks predictable.
 * The item builders number their texts by list index, so a test can tell from a text which item it
 * sees after a shuffle. StudyFixture installs its own database as the shared instance, a manual
 * clock and a fixed random source; the rows and putPins helpers read and write the cache of that
 * database. All three are global, so TearDown takes them back.
 */
#pragma once

#include "notes/note_actions_fixture.h"

#include "data/db/db_tables.h"
#include "data/db/w_db_extension.h"
#include "data/extensions/note_model_extension.h"
#include "kit/db/w_db.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_custom_asset_loader.h"
#include "kit/w_i18n.h"
#include "outputs/study/quiz_page_mixin.h"

namespace studytest {

using namespace noteactionstest;
namespace NME = NoteModelExtension;

// A quiz item with `options` and an answer index (none when negative).
inline QuizModel quizItem(const QString& question, QStringList options, qint64 answer)
{
    QuizModel item;
    item.question = question;
    item.options = std::move(options);
    if (answer >= 0)
        item.answer = answer;
    return item;
}

inline QList<QuizModel> quizItems(int count)
{
    QList<QuizModel> items;
    // Answers cycle through the three options: six items get 0, 1, 2, 0, 1, 2.
    for (int i = 0; i < count; ++i)
        items.append(quizItem(QStringLiteral("Question %1").arg(i), { "a", "b", "c" }, i % 3));
    return items;
}

inline QList<FlashModel> flashItems(int count)
{
    QList<FlashModel> cards;
    for (int i = 0; i < count; ++i) {
        FlashModel card;
        card.question = QStringLiteral("Front %1").arg(i);
        card.answer = QStringLiteral("Back %1").arg(i);
        cards.append(card);
    }
    return cards;
}

inline NoteModel studyNote(qint64 id, const char* kind, qint64 updatedMs = 1'700'000'000'000)
{
    NoteModel note;
    note.id = id;
    note.nid = 5;
    note.title = QStringLiteral("Cell biology");
    note.updated_time = WDateTime::fromMillisecondsSinceEpoch(updatedMs);
    NME::setStatByType(note, QString::fromLatin1(kind));
    return note;
}

// English texts while alive, as the pictures show them; the keys again afterwards.
struct EnglishTexts {
    EnglishTexts()
    {
        WCustomAssetLoader::setAssetRootForTesting(QStringLiteral(":/"));
        WI18n::instance().resetForTesting();
        // Blocks until the texts are loaded, so widgets built after this object already read
        // English.
        QCoro::waitFor(WI18n::instance().setLocale(WLocale(QStringLiteral("en"), QStringLiteral("US"))));
    }
    ~EnglishTexts() { WI18n::instance().resetForTesting(); }
    EnglishTexts(const EnglishTexts&) = delete;
    EnglishTexts& operator=(const EnglishTexts&) = delete;
};

// The note actions' set-up with an open local database, the kit's manual clock and a shuffle
// that always takes the first candidate.
class StudyFixture : public NoteActionsFixture {
protected:
    void SetUp() override
    {
        NoteActionsFixture::SetUp();
        await(db.init(path(QStringLiteral("local.db")), dbTables()));
        WDb::setInstance(&db);
        WUiClock::instance().setManual(true);
        // With 0 drawn each time, six unpinned items come out as 1, 2, 3, 4, 5, 0, the order the
        // deck tests spell out.
        QuizPageMixin::setRandomSource([](quint32) { return 0u; });
    }
    void TearDown() override
    {
        QuizPageMixin::setRandomSource({});
        WUiClock::instance().setManual(false);
        // Pending work runs while `db` is still the shared instance; the pointer is cleared next,
        // before the member is destroyed.
        QCoreApplication::processEvents();
        WDb::setInstance(nullptr);
        NoteActionsFixture::TearDown();
    }

    void advance(qint64 ms)
    {
        WUiClock::instance().advance(ms);
        QCoreApplication::processEvents();
    }

    // Every cache row under `key`.
    QList<WCacheModel> rows(const QString& key)
    {
        return await(db.getAllByMap(dbCacheTable(), WDbRow { { "key", key.toStdString() } }));
    }
    void putPins(const QString& key, const QString& value) { await(WDbExtension::createCache(db, key, value)); }

    WDb db;
};

} // namespace studytest
