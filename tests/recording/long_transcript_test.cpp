// Long transcripts in the transcript view: what is shaped follows the screen, not the list; rows
// measured as they come on screen, or changed, move nothing else on screen; a list that grows to
// its rows holds them all; and the shaped texts draw as QPainter::drawText draws the same text.
#include "views_fixture.h"

#include "kit/theme/w_screen_util.h"
#include "recording/views/realtime_transcript.h"
#include "recording/views/transcript_row_layout.h"
#include "support/themed_background.h"

#include <QListView>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace recordingtest;

namespace {

// Three speakers; every fifth segment runs to several lines, and every other one is translated.
QList<AudioTranscript> longSegments(int count)
{
    QList<AudioTranscript> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString text = QStringLiteral("Segment %1 of the meeting about the quarterly plan.").arg(i);
        if (i % 5 == 0)
            text += QStringLiteral(" It went on about the budget, the hiring and the launch dates for a while longer.");
        list.append(viewsSegment(i * 4, text, QStringLiteral("Speaker %1").arg(i % 3 + 1),
            i % 2 ? std::optional<QString>(QStringLiteral("Traduction du segment %1.").arg(i)) : std::nullopt));
    }
    return list;
}

// The rows on screen, first and last.
std::pair<int, int> shownRows(const RealtimeTranscript& view)
{
    QWidget* viewport = view.listView()->viewport();
    const QRect area = viewport->visibleRegion().boundingRect();
    const QModelIndex first = view.listView()->indexAt(QPoint(0, area.top()));
    const QModelIndex last = view.listView()->indexAt(QPoint(0, area.bottom()));
    return { first.row(), last.isValid() ? last.row() : view.model()->rowCount() - 1 };
}

// Each row on screen sits at its exact height, right below the one before it.
void expectShownRowsExact(const RealtimeTranscript& view)
{
    const auto [first, last] = shownRows(view);
    ASSERT_GE(first, 0);
    const int width = view.listView()->visualRect(view.model()->index(first)).width();
    for (int row = first; row <= last; ++row) {
        const QRect rect = view.listView()->visualRect(view.model()->index(row));
        EXPECT_EQ(rect.height(), view.delegate()->layout(view.model()->at(row), width).height) << "row " << row;
        if (row > first) {
            EXPECT_EQ(rect.top(), view.listView()->visualRect(view.model()->index(row - 1)).bottom() + 1)
                << "row " << row;
        }
    }
}

} // namespace

class LongTranscriptTest : public RecordingViewsTest {
protected:
    // The details page's way: a list that grows to its rows inside a page that scrolls.
    struct InPage {
        std::unique_ptr<QScrollArea> page = std::make_unique<QScrollArea>();
        RealtimeTranscript* view = nullptr;
    };
    static InPage inPage(QList<AudioTranscript> rows)
    {
        InPage shown;
        shown.page->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        shown.view = new RealtimeTranscript(
            std::move(rows), { .gap = 20, .reverse = false, .showPlayIcon = false, .scrollable = false }, content);
        column->addWidget(shown.view);
        column->addStretch(1);
        shown.page->setWidget(content);
        testsupport::showOffscreen(shown.page.get(), QSize(375, 400));
        return shown;
    }
};

TEST_F(LongTranscriptTest, ShapedRowsFollowTheScreenWhileTenThousandSegmentsScroll)
{
    const QList<AudioTranscript> rows = longSegments(10000);
    RealtimeTranscript own(rows, { .reverse = false });
    testsupport::showOffscreen(&own, QSize(375, 400));
    InPage page = inPage(rows);
    struct Case {
        const char* name;
        RealtimeTranscript* view;
        QScrollBar* bar;
        QWidget* window;
    };
    for (const Case& c : { Case { "own scroll", &own, own.listView()->verticalScrollBar(), &own },
             Case { "page scroll", page.view, page.page->verticalScrollBar(), page.page.get() } }) {
        SCOPED_TRACE(c.name);
        settle();
        // No widget per row: the list holds the same widgets whatever its length.
        const qsizetype widgets = c.window->findChildren<QWidget*>().size();
        // The shortest row is one line without a translation.
        const int shortest = c.view->delegate()->layout(rows[2], c.view->listView()->viewport()->width()).height;
        const int fit = c.bar->pageStep() / shortest + 2;
        int largest = 0;
        // End to end in jumps that each bring rows nobody has shaped yet, and back.
        const int steps = 120;
        for (int step = 0; step <= 2 * steps; ++step) {
            const int at = step <= steps ? step : 2 * steps - step;
            c.bar->setValue(int(qint64(c.bar->maximum()) * at / steps));
            settle();
            largest = std::max(largest, c.view->delegate()->cachedLayoutCount());
            ASSERT_LE(c.view->delegate()->cachedLayoutCount(), 3 * fit) << "at step " << step;
            if (step == steps) {
                EXPECT_EQ(shownRows(*c.view).second, rows.size() - 1);
                expectShownRowsExact(*c.view);
            }
        }
        EXPECT_GT(largest, 0);
        EXPECT_EQ(shownRows(*c.view).first, 0);
        expectShownRowsExact(*c.view);
        EXPECT_EQ(c.window->findChildren<QWidget*>().size(), widgets);
    }
}

TEST_F(LongTranscriptTest, AListThatGrowsToItsRowsHoldsEveryRow)
{
    const QList<AudioTranscript> rows = longSegments(500);
    InPage page = inPage(rows);
    QScrollBar* bar = page.page->verticalScrollBar();
    for (int value = 0; value < bar->maximum(); value += bar->pageStep()) {
        bar->setValue(value);
        settle();
        expectShownRowsExact(*page.view);
    }
    bar->setValue(bar->maximum());
    settle();
    EXPECT_EQ(shownRows(*page.view).second, rows.size() - 1);
    expectShownRowsExact(*page.view);
    // Every row was on screen: the list is as tall as all of them.
    QListView* list = page.view->listView();
    const int width = list->visualRect(page.view->model()->index(0)).width();
    int total = 0;
    for (const AudioTranscript& row : rows)
        total += page.view->delegate()->layout(row, width).height;
    EXPECT_EQ(list->viewport()->height(), total);

    // A narrower page wraps the rows again, at their exact heights.
    page.page->resize(300, 400);
    settle();
    EXPECT_LT(list->visualRect(page.view->model()->index(0)).width(), width);
    expectShownRowsExact(*page.view);
}

TEST_F(LongTranscriptTest, RowsMeasuredOnArrivalMoveNothingOnScreen)
{
    // Jumped to the middle, then scrolled up: the rows coming in above take their exact heights
    // and the rows already on screen move by the scroll only.
    QList<AudioTranscript> rows = longSegments(2000);
    RealtimeTranscript own(rows, { .reverse = false });
    testsupport::showOffscreen(&own, QSize(375, 400));
    InPage page = inPage(rows);
    const auto screenY = [](const RealtimeTranscript& view, const QModelIndex& index) {
        QListView* list = view.listView();
        return list->viewport()->mapTo(list->window(), list->visualRect(index).topLeft()).y();
    };
    for (auto [view, bar] : { std::pair { &own, own.listView()->verticalScrollBar() },
             std::pair { page.view, page.page->verticalScrollBar() } }) {
        SCOPED_TRACE(view == &own ? "own scroll" : "page scroll");
        bar->setValue(bar->maximum() / 2);
        settle();
        const QModelIndex top = view->model()->index(shownRows(*view).first);
        int y = screenY(*view, top);
        for (int step = 0; step < 12; ++step) {
            bar->setValue(bar->value() - 30);
            settle();
            y += 30;
            ASSERT_EQ(screenY(*view, top), y) << "at step " << step;
        }
        expectShownRowsExact(*view);
    }

    // A segment on screen replaced by a longer one pushes the rows below it down.
    const QModelIndex top = own.listView()->indexAt(QPoint(0, 0));
    const int topY = own.listView()->visualRect(top).top();
    const int changed = top.row() + 1;
    rows[changed].content = *rows[changed].content + QStringLiteral(" And then a much longer ending that wraps onto ")
        + QStringLiteral("several more lines of the list, so the row takes more room than it did before.");
    own.setTranscripts(rows);
    settle();
    EXPECT_EQ(own.listView()->visualRect(top).top(), topY);
    expectShownRowsExact(own);

    // End takes the keyboard to the last segment, drawn at its place.
    own.listView()->setFocus();
    own.listView()->setCurrentIndex(own.model()->index(0));
    QTest::keyClick(own.listView(), Qt::Key_End);
    settle();
    EXPECT_EQ(own.listView()->currentIndex().row(), rows.size() - 1);
    EXPECT_EQ(shownRows(own).second, rows.size() - 1);
    expectShownRowsExact(own);
}

TEST_F(LongTranscriptTest, LiveSegmentsArriveAtTheBottomEdgeAtTheirHeights)
{
    QList<AudioTranscript> rows = longSegments(3000);
    RealtimeTranscript view(rows, { .showPlayIcon = false });
    testsupport::showOffscreen(&view, QSize(375, 400));
    QListView* list = view.listView();
    const auto lastAtBottom = [&] {
        const QRect last = list->visualRect(view.model()->index(view.model()->rowCount() - 1));
        return last.bottom() == list->viewport()->height() - 1;
    };
    EXPECT_TRUE(lastAtBottom());
    for (int i = 0; i < 3; ++i) {
        rows.append(viewsSegment(rows.size() * 4, QStringLiteral("A pending segment…"), QStringLiteral("Speaker 1")));
        view.setTranscripts(rows);
        settle();
        EXPECT_TRUE(lastAtBottom());
        rows.last().content = QStringLiteral("The final text of the segment is longer than the pending one was, ")
            + QStringLiteral("long enough to wrap onto a second and a third line of the live view.");
        view.setTranscripts(rows);
        settle();
        EXPECT_TRUE(lastAtBottom());
        expectShownRowsExact(view);
    }
}

TEST_F(LongTranscriptTest, SnapshotsOfAThreeHourTranscriptInItsMiddle)
{
    // Three speakers, translations and a played row, opened on segment 1,350 of 2,700.
    const QList<AudioTranscript> rows = longSegments(2700);
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        std::unique_ptr<WThemeModeSwitcher> mode = dark ? Ui::darkMode() : nullptr;
        RealtimeTranscript view(rows, { .gap = 16, .reverse = false });
        testsupport::fillThemeBackground(view);
        testsupport::showOffscreen(&view, QSize(420, 640));
        for (int i = 0; i < 40; ++i) // a list laid out in batches takes several passes
            settle();
        QListView* list = view.listView();
        list->scrollTo(view.model()->index(1350), QAbstractItemView::PositionAtTop);
        view.setPositions(qint64(1351) * 4 * 1000 + 500, true, std::nullopt);
        settle();
        ASSERT_EQ(list->indexAt(QPoint(0, 0)).row(), 1350);
        expectShownRowsExact(view);
        // Each row: the speaker's chip at the left edge, the texts indented past it.
        const QRect first = list->visualRect(view.model()->index(1350));
        const AudioTranscriptSentenceDelegate::Geometry g = view.delegate()->layout(rows[1350], first.width());
        EXPECT_EQ(g.chip.left(), 0);
        EXPECT_DOUBLE_EQ(g.content.left(), WScreenUtil::instance().w(32));
        EXPECT_TRUE(g.divider.isEmpty()); // even rows have no translation
        const QRect second = list->visualRect(view.model()->index(1351));
        EXPECT_FALSE(view.delegate()->layout(rows[1351], second.width()).divider.isEmpty());
        const QImage image = testsupport::writeSnapshot(
            &view, QStringLiteral("long_transcript_middle") + (dark ? ".dark" : ".light"), QSize(420, 640));
        // The played row's text sits on the highlight colour.
        const QPoint inHighlight = list->viewport()->mapTo(&view, second.topLeft())
            + view.delegate()->layout(rows[1351], second.width()).content.topLeft().toPoint() + QPoint(1, 1);
        EXPECT_EQ(image.pixelColor(inHighlight), dark ? QColor(0x66, 0x48, 0x00) : QColor(0xF4, 0xEE, 0xE0))
            << image.pixelColor(inHighlight).name().toStdString();
    }
}

TEST(TranscriptShapedTextTest, DrawsWhatDrawTextDraws)
{
    struct Case {
        const char* name;
        QString text;
        QRectF box;
        int flags;
        bool wrap;
    };
    const QList<Case> cases {
        { "paragraph", QStringLiteral("The moon pulls the water on the near side a little harder than the Earth."),
            QRectF(3.5, 2, 180, 120), 0, true },
        { "line breaks, a tab and a return", QStringLiteral("First line\nsecond\tline\r\nthird"), QRectF(0, 0, 200, 90),
            0, true },
        { "centred letter", QStringLiteral("2"), QRectF(10, 10.5, 24, 24), Qt::AlignCenter, false },
        { "name beside a chip", QStringLiteral("Speaker 2"), QRectF(40, 4, 1e4, 24), Qt::AlignLeft | Qt::AlignVCenter,
            false },
        { "time cut by its box", QStringLiteral("1:02:03 and much more text than fits"), QRectF(20, 4, 60, 18),
            Qt::AlignLeft | Qt::AlignVCenter, false },
        { "word longer than the box", QStringLiteral("Supercalifragilisticexpialidocious words"), QRectF(5, 5, 80, 60),
            0, true },
        { "empty", QString(), QRectF(0, 0, 50, 20), 0, true },
    };
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(15);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto render = [&](const std::function<void(QPainter&)>& paint) {
            QImage image(240, 140, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setFont(font);
            painter.setPen(QColor(0x20, 0x20, 0x20));
            paint(painter);
            return image;
        };
        const int flags = c.flags | (c.wrap ? int(Qt::TextWordWrap) : 0);
        const QImage expected = render([&](QPainter& painter) { painter.drawText(c.box, flags, c.text); });
        const TranscriptShapedText shaped(c.text, font, c.wrap ? std::optional(c.box.width()) : std::nullopt);
        const QImage drawn = render([&](QPainter& painter) { shaped.draw(&painter, c.box, c.flags); });
        EXPECT_EQ(drawn, expected);
        if (c.wrap) {
            EXPECT_EQ(shaped.size(),
                QFontMetricsF(font)
                    .boundingRect(QRectF(QPointF(), QSizeF(c.box.width(), 1e6)), Qt::TextWordWrap, c.text)
                    .size());
        }
    }
}
