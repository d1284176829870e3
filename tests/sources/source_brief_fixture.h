#pragma once

#include "src_views_fixture.h"

#include "data/extensions/notebook_model_extension.h"
#include "support/recording_content_actions.h"
#include "sources/brief/source_brief_rules.h"
#include "sources/brief/source_details_brief.h"
#include "sources/views/source_views.h"
#include "ui_kit/controls/decorated_text.h"

#include <QVBoxLayout>

namespace sourcestest {

// The source pane in a notebook page's column: placed at the top of the page, followed by free
// space, in a window of the fixture's size.
class SourceBriefFixture : public SrcViewsFixture {
protected:
    void SetUp() override
    {
        SrcViewsFixture::SetUp();
        actions = std::make_shared<RecordingContentActions>();
        SourceContentActions::setInstance(actions);
    }
    void TearDown() override
    {
        SourceContentActions::setInstance(nullptr);
        SrcViewsFixture::TearDown();
    }

    SourceDetailsBriefParams params(const SourceModel& source, std::optional<QList<SourceModel>> sources = std::nullopt,
        bool notesEmpty = true) const
    {
        SourceDetailsBriefParams made;
        made.isNotesEmpty = notesEmpty;
        made.hasNotes = !notesEmpty;
        made.source = source;
        made.notebook = notebook;
        made.insets = QMargins(16, 0, 16, 0);
        made.sources = sources.value_or(QList<SourceModel> { source });
        made.onTapSuggestion = [this](const QString& text) { const_cast<SourceBriefFixture*>(this)->tapped << text; };
        return made;
    }

    // The pane `top` pixels below the page's top; the holder goes with the page.
    SourceDetailsBrief* pane(SourceDetailsBriefParams made, int top = 40, int width = 640)
    {
        holder = new QWidget(page);
        holder->setGeometry(0, 0, width, page->height());
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, top, 0, 0);
        layout->setSpacing(0);
        auto* view = new SourceDetailsBrief(std::move(made));
        layout->addWidget(view);
        layout->addStretch(1);
        holder->show();
        settle();
        return view;
    }
    static void tap(QWidget* view) { sourceviewstest::SourceViewsUi::tap(view); }
    // A click on whatever is shown at the centre of `view`, as a pointer would.
    static void tapInside(QWidget* view)
    {
        const QPoint point = view->rect().center();
        QWidget* target = view->childAt(point);
        QTest::mouseClick(target ? target : view, Qt::LeftButton, {}, target ? target->mapFrom(view, point) : point);
        QApplication::processEvents();
    }
    static void settle()
    {
        for (int i = 0; i < 8; ++i)
            QApplication::processEvents();
    }

    // Every text the view shows, painted headings included.
    static QString shown(QWidget* view)
    {
        QStringList texts { allText(view) };
        if (auto* own = qobject_cast<WText*>(view))
            texts << own->text();
        for (GradientText* heading : view->findChildren<GradientText*>())
            texts << heading->accessibleName();
        return texts.join(QLatin1Char('\n'));
    }

    std::shared_ptr<RecordingContentActions> actions;
    QPointer<QWidget> holder;
    QStringList tapped;
};

} // namespace sourcestest
