#pragma once

#include "rag_fixture.h"

#include "chat/rag/rag_page.h"
#include "chat/rag/rag_page_views.h"
#include "chat/rag/rag_workspace_sheet.h"
#include "chat/recipes/recipe_and_skill_sheet.h"
#include "chat/views/t_chat_text_field.h"
#include "export/view/my_markdown.h"
#include "kit/ui/w_route.h"
#include "ui_kit/scroll/w_masonry_grid_view.h"
#include "ui_kit/widgets/w_text.h"

#include <QScrollBar>

namespace ragpagetest {

using namespace ragtest;

// The assistant page over the stand-in server: pages are owned by the test, read aloud through
// the fake speech engine, and their tools may reach this machine.
class RagPageFixture : public RagFixture {
protected:
    void TearDown() override
    {
        pages.clear();
        RagFixture::TearDown();
    }

    // A shown page whose opening has run.
    RagPage* openPage(RagPage::Params params = {}, QSize size = QSize(720, 720))
    {
        if (!params.tts)
            params.tts = &tts;
        if (!params.controller.initTools)
            params.controller.initTools = localTools();
        pages.push_back(std::make_unique<RagPage>(std::move(params)));
        RagPage* page = pages.back().get();
        made.push_back(page->controller());
        QObject::connect(page->controller().get(), &RagController::redrawRequested, [this] { ++redraws; });
        testsupport::showOffscreen(page, size);
        EXPECT_TRUE(waitUntil([&] {
            QApplication::processEvents();
            return page->opened() && skills->catalogIds().size() == 3;
        }));
        // The page loads the shipped skills, which are on by default: the tests start with none on.
        for (const QString& id : skills->catalogIds())
            skills->setEnabled(id, false);
        drain();
        return page;
    }

    // A workspace sheet that hands back `chosen`, for pages that switch threads.
    static RagController::WorkspaceSheet choose(std::optional<RagWorkspaceModel> chosen)
    {
        return [chosen](std::optional<RagWorkspaceModel>) -> QCoro::Task<std::optional<RagWorkspaceModel>> {
            co_return chosen;
        };
    }

    // A page showing workspace `id`'s records.
    RagPage* openOn(qint64 id, QSize size = QSize(720, 720))
    {
        RagWorkspaceModel workspace = *await(db.getById(id, dbRagWorkspaceTable()));
        RagPage::Params params;
        params.controller.workspaceSheet = choose(workspace);
        RagPage* page = openPage(std::move(params), size);
        await(page->controller()->handleTapHistory());
        drain();
        return page;
    }

    // Sends `text` from the field and waits until the exchange is over.
    void askOnPage(RagPage* page, const QString& text)
    {
        page->setInputText(text);
        await(page->handleSubmit());
        ASSERT_TRUE(idle(page->controller()));
        drain();
    }

    // The row of the record at `index` places from the newest.
    RagExchangeRow* rowOf(RagPage* page, int fromNewest = 0)
    {
        const QList<RagExchangeRow*> rows = page->rows();
        const auto& records = page->controller()->records();
        if (fromNewest >= records.size())
            return nullptr;
        for (RagExchangeRow* row : rows) {
            if (row->record() == records.at(fromNewest))
                return row;
        }
        return nullptr;
    }

    template <typename T> T* topView() const
    {
        WRoute* route = navigatorView->currentRoute();
        if (!route || !route->view())
            return nullptr;
        if (auto* view = qobject_cast<T*>(route->view()))
            return view;
        return route->view()->findChild<T*>();
    }

    static QString markdownText(QWidget* view)
    {
        auto* markdown = qobject_cast<MyMarkdown*>(view);
        return markdown ? markdown->text() : QString();
    }

    std::vector<std::unique_ptr<RagPage>> pages;
};

} // namespace ragpagetest
