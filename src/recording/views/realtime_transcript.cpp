#include "recording/views/realtime_transcript.h"

#include "data/catalog/app_message_keys.h"
#include "kit/kit_message_keys.h"
#include "kit/theme/w_screen_util.h"
#include "kit/theme/w_text_theme.h"
#include "kit/theme/w_theme_context.h"
#include "kit/ui/w_layout_items.h"
#include "kit/ui/w_loading.h"
#include "kit/ui/w_ui_clock.h"
#include "kit/w_i18n.h"
#include "kit/w_number_utils.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/scroll/w_scroll_bar2.h"
#include "ui_kit/widgets/w_text.h"

#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <cmath>

namespace {

const WScreenUtil& rowScreen() { return WScreenUtil::instance(); }

struct TranscriptRowStyles {
    QFont content;
    QColor contentColor;
    QFont translation;
    QColor translationColor;
    QFont timeline;
    QColor timelineColor;
    QFont speaker;
    QColor speakerColor;
};

// A given style is merged over the theme's, so a caller may set only a size or a colour.
std::pair<QFont, QColor> transcriptResolveStyle(WTextStyle base, const std::optional<WTextStyle>& given)
{
    if (given)
        base = base.merge(*given);
    return { base.toFont(), base.color.value_or(myColorTheme().text).toQColor() };
}

TranscriptRowStyles transcriptRowStyles(const AudioTranscriptSentenceDelegate::Options& options)
{
    const WTextTheme& text = myTextTheme();
    const WColor body = myColorTheme().text;
    WTextStyle content = text.mainbodyMedium;
    content.color = body;
    WTextStyle translation = text.mainbodySmall;
    translation.color = body.withOpacity(0.7);
    WTextStyle timeline = text.footnote;
    timeline.color = body.withOpacity(0.4);
    WTextStyle speaker = timeline;
    const auto [contentFont, contentColor] = transcriptResolveStyle(content, options.contentTextStyle);
    const auto [translationFont, translationColor] = transcriptResolveStyle(translation, options.translationTextStyle);
    const auto [timelineFont, timelineColor] = transcriptResolveStyle(timeline, options.timelineTextStyle);
    const auto [speakerFont, speakerColor] = transcriptResolveStyle(speaker, options.speakerTextStyle);
    return { contentFont, contentColor, translationFont, translationColor, timelineFont, timelineColor, speakerFont,
        speakerColor };
}

QString transcriptTimeOf(const AudioTranscript& segment) { return WNumExtension::displayDate(segment.start.value_or(0)); }

bool transcriptHasTranslation(const AudioTranscript& segment)
{
    return segment.translation && !segment.translation->isEmpty();
}

} // namespace

// --- TranscriptRows

QString TranscriptRows::chipText(const QString& speaker)
{
    QString text = speaker;
    return text.remove(QStringLiteral("Speaker")).trimmed();
}

QChar TranscriptRows::chipLetter(const QString& speaker)
{
    const QString text = chipText(speaker);
    return text.isEmpty() ? QLatin1Char('1') : text.front();
}

int TranscriptRows::speakerColorIndex(QChar letter) { return std::abs(int(letter.unicode()) - 49) % 3; }

std::pair<WColor, WColor> TranscriptRows::speakerColors(QChar letter)
{
    static const std::pair<WColor, WColor> pairs[3] = { { WColor(0x33EBA907), WColor(0xFFEBA907) },
        { WColor(0x330081F1), WColor(0xFF0081F1) }, { WColor(0x339C6DFF), WColor(0xFF9B6CFF) } };
    return pairs[speakerColorIndex(letter)];
}

bool TranscriptRows::showsSpeaker(const AudioTranscript& segment, bool showSpeaker)
{
    return showSpeaker && segment.speaker && !segment.speaker->isEmpty();
}

QList<bool> TranscriptRows::activeRows(const QList<AudioTranscript>& transcripts, bool reverse,
    std::optional<qint64> ts, bool isPlaying, std::optional<qint64> highlineStart)
{
    const qsizetype n = transcripts.size();
    QList<bool> active(n, false);
    const bool byTs = ts && (*ts != 0 || isPlaying);
    const bool byHighline = highlineStart && (*highlineStart != 0 || isPlaying);
    if (!byTs && !byHighline)
        return active;
    for (qsizetype shown = 0; shown < n; ++shown) {
        const qsizetype row = reverse ? n - 1 - shown : shown;
        const AudioTranscript* next = nullptr;
        if (shown + 1 < n)
            next = &transcripts[reverse ? row - 1 : row + 1];
        const AudioTranscript& segment = transcripts[row];
        if (!segment.start || (next && !next->start))
            continue;
        const qint64 begin = *segment.start * 1000;
        bool on = false;
        if (byTs) {
            const qint64 end = next ? *next->start * 1000 : (*segment.start + 30000) * 1000;
            on = begin <= *ts && *ts < end;
        }
        if (!on && byHighline) {
            const qint64 end = next ? *next->start * 1000 : 30000000;
            on = begin <= *highlineStart && *highlineStart < end;
        }
        active[row] = on;
    }
    return active;
}

std::optional<int> TranscriptRows::getHighlineIndex(
    const QList<AudioTranscript>& transcripts, std::optional<qint64> highlineStart)
{
    if (!highlineStart)
        return std::nullopt;
    for (qsizetype i = 0; i < transcripts.size(); ++i) {
        const qint64 begin = transcripts[i].start.value_or(0) * 1000;
        const qint64 end = i + 1 < transcripts.size() ? transcripts[i + 1].start.value_or(0) * 1000 : begin + 1;
        if (begin <= *highlineStart && *highlineStart < end)
            return int(i);
    }
    return std::nullopt;
}

// --- RealtimeTranscriptModel

int RealtimeTranscriptModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_transcripts.size());
}

QVariant RealtimeTranscriptModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_transcripts.size())
        return {};
    const AudioTranscript& segment = m_transcripts[index.row()];
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        QString text = segment.content.value_or(QString());
        if (transcriptHasTranslation(segment))
            text += QStringLiteral("\n\n") + *segment.translation;
        return text;
    }
    return {};
}

Qt::ItemFlags RealtimeTranscriptModel::flags(const QModelIndex& index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

void RealtimeTranscriptModel::setTranscripts(const QList<AudioTranscript>& transcripts)
{
    const qsizetype oldCount = m_transcripts.size();
    const qsizetype newCount = transcripts.size();
    const qsizetype common = std::min(oldCount, newCount);
    m_heights.resize(size_t(oldCount), -1);
    qsizetype firstChanged = -1;
    qsizetype lastChanged = -1;
    for (qsizetype i = 0; i < common; ++i) {
        if (m_transcripts[i] == transcripts[i])
            continue;
        m_transcripts[i] = transcripts[i];
        m_heights[size_t(i)] = -1;
        if (firstChanged < 0)
            firstChanged = i;
        lastChanged = i;
    }
    if (firstChanged >= 0)
        emit dataChanged(index(int(firstChanged)), index(int(lastChanged)));
    if (newCount > oldCount) {
        beginInsertRows({}, int(oldCount), int(newCount - 1));
        m_transcripts.append(transcripts.mid(oldCount));
        m_heights.resize(size_t(newCount), -1);
        endInsertRows();
    } else if (newCount < oldCount) {
        beginRemoveRows({}, int(newCount), int(oldCount - 1));
        m_transcripts.resize(newCount);
        m_heights.resize(size_t(newCount));
        endRemoveRows();
    }
}

void RealtimeTranscriptModel::setActive(QList<bool> active)
{
    // Only rows whose highlight flipped are repainted; new rows come in through their insertion.
    qsizetype first = -1;
    qsizetype last = -1;
    const qsizetype rows = std::min<qsizetype>(active.size(), m_transcripts.size());
    for (qsizetype i = 0; i < rows; ++i) {
        const bool was = i < m_active.size() && m_active[i];
        if (was == active[i])
            continue;
        if (first < 0)
            first = i;
        last = i;
    }
    m_active = std::move(active);
    if (first >= 0)
        emit dataChanged(index(int(first)), index(int(last)));
}

std::optional<int> RealtimeTranscriptModel::cachedHeight(int row, int width) const
{
    if (width != m_heightsWidth || row < 0 || size_t(row) >= m_heights.size() || m_heights[size_t(row)] < 0)
        return std::nullopt;
    return m_heights[size_t(row)];
}

void RealtimeTranscriptModel::cacheHeight(int row, int width, int height) const
{
    if (width != m_heightsWidth) {
        m_heightsWidth = width;
        std::fill(m_heights.begin(), m_heights.end(), -1);
    }
    if (m_heights.size() < size_t(m_transcripts.size()))
        m_heights.resize(size_t(m_transcripts.size()), -1);
    if (row >= 0 && size_t(row) < m_heights.size())
        m_heights[size_t(row)] = height;
}

// --- AudioTranscriptSentenceDelegate

AudioTranscriptSentenceDelegate::AudioTranscriptSentenceDelegate(
    RealtimeTranscriptModel* model, Options options, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_model(model)
    , m_options(options)
{
}

AudioTranscriptSentenceDelegate::Geometry AudioTranscriptSentenceDelegate::layout(
    const AudioTranscript& segment, int width) const
{
    const WScreenUtil& s = rowScreen();
    const TranscriptRowStyles styles = transcriptRowStyles(m_options);
    Geometry g;
    const double top = s.h(4);
    const bool speaker = TranscriptRows::showsSpeaker(segment, m_options.showSpeaker);
    const QFontMetricsF timeMetrics(styles.timeline);
    const double lineHeight = speaker ? std::max(s.w(24), timeMetrics.height()) : timeMetrics.height();
    double x = 0;
    if (speaker) {
        g.chip = QRectF(0, top + (lineHeight - s.w(24)) / 2, s.w(24), s.w(24));
        x = g.chip.right() + s.w(8) + QFontMetricsF(styles.speaker).horizontalAdvance(*segment.speaker) + s.w(8);
    }
    g.timeline = QRectF(x, top, std::max(0.0, width - x), lineHeight);
    const double indent = speaker ? s.w(32) : 0;
    const double textWidth = std::max(1.0, width - indent);
    const QString content = segment.content.value_or(QString());
    const QRectF contentBox = QFontMetricsF(styles.content)
                                  .boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, content);
    double y = g.timeline.bottom() + s.h(4);
    g.content = QRectF(indent, y, textWidth, std::max(contentBox.height(), QFontMetricsF(styles.content).height()));
    y = g.content.bottom();
    if (transcriptHasTranslation(segment)) {
        g.divider = QRectF(indent, y + s.h(2), textWidth, s.h(16));
        const QRectF box = QFontMetricsF(styles.translation)
                               .boundingRect(QRectF(0, 0, textWidth, 1e6), Qt::TextWordWrap, *segment.translation);
        g.translation = QRectF(indent, g.divider.bottom(), textWidth, box.height());
        y = g.translation.bottom();
    }
    g.height = int(std::ceil(y + s.h(4) + m_options.gap));
    return g;
}

QSize AudioTranscriptSentenceDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int width = option.rect.width() > 0 ? option.rect.width() : 300;
    if (const std::optional<int> cached = m_model->cachedHeight(index.row(), width))
        return QSize(width, *cached);
    const int height = layout(m_model->at(index.row()), width).height;
    m_model->cacheHeight(index.row(), width, height);
    return QSize(width, height);
}

void AudioTranscriptSentenceDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const AudioTranscript& segment = m_model->at(index.row());
    const Geometry g = layout(segment, option.rect.width());
    const TranscriptRowStyles styles = transcriptRowStyles(m_options);
    const WScreenUtil& s = rowScreen();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(option.rect.topLeft());
    double x = g.timeline.left();
    if (!g.chip.isEmpty()) {
        const QChar letter = TranscriptRows::chipLetter(*segment.speaker);
        const auto [fill, ink] = TranscriptRows::speakerColors(letter);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill.toQColor());
        painter->drawRoundedRect(g.chip, s.r(6), s.r(6));
        painter->setFont(styles.timeline);
        painter->setPen(ink.toQColor());
        painter->drawText(g.chip, Qt::AlignCenter, QString(letter));
        painter->setFont(styles.speaker);
        painter->setPen(styles.speakerColor);
        painter->drawText(QRectF(g.chip.right() + s.w(8), g.timeline.top(), 1e4, g.timeline.height()),
            Qt::AlignLeft | Qt::AlignVCenter, *segment.speaker);
    }
    if (m_options.showPlayIcon) {
        const double size = s.w(12);
        const double cy = g.timeline.center().y();
        QPainterPath triangle;
        triangle.moveTo(x + size * 0.2, cy - size * 0.4);
        triangle.lineTo(x + size * 0.9, cy);
        triangle.lineTo(x + size * 0.2, cy + size * 0.4);
        triangle.closeSubpath();
        painter->fillPath(triangle, myColorTheme().text.withOpacity(0.4).toQColor());
        x += size + s.w(2);
    }
    painter->setFont(styles.timeline);
    painter->setPen(styles.timelineColor);
    painter->drawText(QRectF(x, g.timeline.top(), g.timeline.right() - x, g.timeline.height()),
        Qt::AlignLeft | Qt::AlignVCenter, transcriptTimeOf(segment));

    const bool active = m_model->isActive(index.row());
    if (active)
        painter->fillRect(g.content, theming(WColor(0xFFF4EEE0), WColor(0x66FFB500)).toQColor());
    painter->setFont(styles.content);
    painter->setPen(styles.contentColor);
    painter->drawText(g.content, Qt::TextWordWrap, segment.content.value_or(QString()));
    if (!g.divider.isEmpty()) {
        painter->setPen(QPen(myColorTheme().divider.toQColor(), 0.5));
        painter->drawLine(QPointF(g.divider.left(), g.divider.center().y()),
            QPointF(g.divider.right(), g.divider.center().y()));
        if (active)
            painter->fillRect(g.translation, theming(WColor(0x330081F1), WColor(0xFF0081F1)).toQColor());
        painter->setFont(styles.translation);
        painter->setPen(styles.translationColor);
        painter->drawText(g.translation, Qt::TextWordWrap, *segment.translation);
    }
    painter->restore();
}

QWidget* AudioTranscriptSentenceDelegate::createEditor(
    QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    // A read-only copy of the row's text: the user selects and copies from it.
    auto* editor = new QPlainTextEdit(parent);
    editor->setReadOnly(true);
    editor->setFrameShape(QFrame::NoFrame);
    editor->setFont(transcriptRowStyles(m_options).content);
    editor->setPlainText(index.data(Qt::EditRole).toString());
    editor->selectAll();
    return editor;
}

void AudioTranscriptSentenceDelegate::updateEditorGeometry(
    QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editor->setGeometry(option.rect);
}

// --- RealtimeTranscript

namespace {

// Reports where a row was pressed, so a chip tap is told from a text tap.
class TranscriptListView : public QListView {
public:
    using QListView::contentsSize;
    using QListView::setViewportMargins;
    using QListView::viewportMargins;
    std::function<void(const QModelIndex&, const QPoint&)> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QListView::mouseReleaseEvent(event);
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && onClick && state() != QAbstractItemView::EditingState)
            onClick(index, event->position().toPoint() - visualRect(index).topLeft());
    }
};

} // namespace

RealtimeTranscript::RealtimeTranscript(QList<AudioTranscript> transcripts, Options options, QWidget* parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    const WScreenUtil& s = rowScreen();
    m_stack = new QStackedLayout(this);
    m_model = new RealtimeTranscriptModel(this);
    m_delegate = new AudioTranscriptSentenceDelegate(m_model,
        { .showPlayIcon = m_options.showPlayIcon,
            .showSpeaker = m_options.showSpeaker,
            .gap = m_options.gap,
            .contentTextStyle = m_options.contentTextStyle,
            .translationTextStyle = m_options.translationTextStyle,
            .timelineTextStyle = m_options.timelineTextStyle,
            .speakerTextStyle = m_options.speakerTextStyle },
        this);
    auto* list = new TranscriptListView;
    m_list = list;
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::DoubleClicked);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(200);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    list->setViewportMargins(int(m_options.padding.left()), int(m_options.padding.top()),
        int(m_options.padding.right() + s.w(6)), int(m_options.padding.bottom() + s.h(10)));
    list->onClick = [this](const QModelIndex& index, const QPoint& at) { handleClick(index, at); };

    m_listHolder = new QWidget;
    auto* holderLayout = new QVBoxLayout(m_listHolder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->setSpacing(0);
    if (!m_options.scrollable) {
        // Sized to its rows, the list has nothing to scroll: wheel turns reach the outer view.
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        holderLayout->addStretch(1);
    }
    m_stack->addWidget(m_listHolder);
    m_emptyHolder = new QWidget;
    new QVBoxLayout(m_emptyHolder);
    m_stack->addWidget(m_emptyHolder);
    setMinimumHeight(int(m_options.minHeight));
    setMaximumHeight(int(std::min(m_options.maxHeight, double(QWIDGETSIZE_MAX))));

    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        // Reversed lists keep the newest row at the bottom edge.
        if (m_options.reverse && m_options.scrollable)
            m_list->scrollToBottom();
    });
    setTranscripts(transcripts);
    if (m_options.jumToHighline) {
        QPointer<RealtimeTranscript> self(this);
        WUiClock::instance().singleShot(0, this, [self] {
            if (self)
                self->initialJump();
        });
    }
}

QSize RealtimeTranscript::sizeHint() const { return QSize(int(rowScreen().w(375)), int(rowScreen().h(400))); }

bool RealtimeTranscript::showsList() const { return m_stack->currentWidget() == m_listHolder; }

bool RealtimeTranscript::hasScrollBar() const { return m_bar && m_bar->isBarEnabled(); }

void RealtimeTranscript::setTranscripts(const QList<AudioTranscript>& transcripts)
{
    const bool wasEmpty = m_model->rowCount() == 0;
    m_model->setTranscripts(transcripts);
    refreshActive();
    updateScrollBar();
    if (transcripts.isEmpty()) {
        rebuildEmpty();
        m_stack->setCurrentWidget(m_emptyHolder);
    } else {
        m_stack->setCurrentWidget(m_listHolder);
        fitToRows();
        if (wasEmpty && m_options.reverse && m_options.scrollable)
            m_list->scrollToBottom();
    }
}

void RealtimeTranscript::setPositions(std::optional<qint64> ts, bool isPlaying, std::optional<qint64> highlineStart)
{
    m_options.ts = ts;
    m_options.isPlaying = isPlaying;
    m_options.highlineStart = highlineStart;
    refreshActive();
}

void RealtimeTranscript::refreshActive()
{
    m_model->setActive(TranscriptRows::activeRows(
        m_model->transcripts(), m_options.reverse, m_options.ts, m_options.isPlaying, m_options.highlineStart));
}

void RealtimeTranscript::updateScrollBar()
{
    // A list that never scrolls has no bar of its own, however long it is.
    const bool wanted = m_options.scrollable && m_model->rowCount() > kScrollBarAbove;
    if (m_bar && m_bar->isBarEnabled() == wanted)
        return;
    auto* holderLayout = m_listHolder->layout();
    if (m_bar) {
        m_list->setParent(nullptr);
        delete m_bar;
    }
    m_bar = new WScrollBar2(m_list, wanted);
    if (!wanted)
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* column = static_cast<QVBoxLayout*>(holderLayout);
    if (m_options.prefix && m_options.prefix->parentWidget() != m_listHolder)
        column->insertWidget(0, m_options.prefix);
    // The newest row sits at the bottom edge of a reversed list, so the prefix goes below it; the
    // list's place is found, never assumed (an index past the end corrupts the layout).
    const int barAt = m_options.prefix && !m_options.reverse ? column->indexOf(m_options.prefix) + 1 : 0;
    column->insertWidget(barAt, m_bar, m_options.scrollable ? 1 : 0);
}

void RealtimeTranscript::fitToRows()
{
    if (m_options.scrollable)
        return;
    auto* list = static_cast<TranscriptListView*>(m_list);
    list->doItemsLayout();
    const QMargins margins = list->viewportMargins();
    list->setFixedHeight(list->contentsSize().height() + margins.top() + margins.bottom());
}


QStringList RealtimeTranscript::emptyTexts() const
{
    QStringList texts;
    for (const WText* text : m_emptyHolder->findChildren<WText*>())
        texts.append(text->text());
    return texts;
}

void RealtimeTranscript::rebuildEmpty()
{
    QLayout* layout = m_emptyHolder->layout();
    WLayoutItems::clear(layout, { .keep = m_options.empty });
    m_refresh = nullptr;
    if (m_options.containerHeight)
        m_emptyHolder->setFixedHeight(int(*m_options.containerHeight));
    layout->setContentsMargins(m_options.padding.toMargins());
    if (m_options.empty) {
        layout->addWidget(m_options.empty);
        return;
    }
    const WColorTheme& colors = myColorTheme();
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    const int side = int(rowScreen().w(24));
    column->setContentsMargins(side, 0, side, 0);
    // Stretches rather than a centred alignment: wrapped texts keep their height for the width.
    column->addStretch(1);
    const std::optional<RealtimeTranscriptJob>& job = m_options.source;
    if (job && job->stat == WStat::loading) {
        column->addWidget(new WLoading(8), 0, Qt::AlignHCenter);
        WTextStyle title = myTextTheme().mainbodyMedium;
        title.color = colors.text;
        column->addWidget(
            new WText(wTr(Msg::detailsSourceTranscribing), { .style = title, .textAlign = WTextAlign::center }));
        WTextStyle small = myTextTheme().footnote;
        small.color = colors.text.withOpacity(0.6);
        column->addWidget(new WText(wTr(Msg::widgetsRealtimeTranscriptPleaseRefreshOrComeBack),
            { .style = small, .textAlign = WTextAlign::center }));
        column->addSpacing(int(rowScreen().h(16)));
        WTextStyle label = myTextTheme().buttonMedium;
        auto* button = new TButton({ .child = new WText(wTr(Msg::commonRefresh), { .style = label }), .onTap = [this] {
                                        if (m_options.onRefreshTranscribe)
                                            m_options.onRefreshTranscribe();
                                    } });
        m_refresh = button;
        column->addWidget(button, 0, Qt::AlignHCenter);
    } else if (job && job->stat == WStat::error) {
        WTextStyle style = myTextTheme().mainbodyMedium;
        style.color = WColor(0xFFFF3B30);
        const QString error = job->errorMessage.value_or(wTr(Msg::messageTmpError));
        column->addWidget(new WText(wTr(Msg::detailsSourceTranscribeError, { { QStringLiteral("error"), error } }),
            { .style = style, .textAlign = WTextAlign::center }));
    } else {
        WTextStyle style = myTextTheme().mainbodyMedium;
        style.color = colors.text.withOpacity(0.6);
        column->addWidget(
            new WText(wTr(Msg::detailsSourceNoTranscriptYet), { .style = style, .textAlign = WTextAlign::center }));
    }
    column->addStretch(1);
    layout->addWidget(box);
}

void RealtimeTranscript::initialJump()
{
    const std::optional<int> index = TranscriptRows::getHighlineIndex(m_model->transcripts(), m_options.highlineStart);
    if (!index)
        return;
    const int count = m_model->rowCount();
    m_list->doItemsLayout();
    QScrollBar* bar = m_list->verticalScrollBar();
    const double rowHeight = count == 0 ? 0 : double(bar->maximum()) / count;
    const int position = m_options.reverse ? count - *index - 1 : *index;
    const double target = position * rowHeight - rowScreen().h(80);
    if (target < 0.3 * rowScreen().screenHeight())
        return;
    // Reversed lists count their offset from the bottom edge.
    m_jumpedTo = int(m_options.reverse ? bar->maximum() - target : target);
    bar->setValue(m_jumpedTo);
}

void RealtimeTranscript::handleClick(const QModelIndex& index, const QPoint& at)
{
    const AudioTranscript& segment = m_model->at(index.row());
    const AudioTranscriptSentenceDelegate::Geometry g = m_delegate->layout(segment, m_list->viewport()->width());
    const int count = m_model->rowCount();
    const int shown = m_options.reverse ? count - 1 - index.row() : index.row();
    if (!g.chip.isEmpty() && at.y() < g.timeline.bottom() && at.x() < g.timeline.left()) {
        if (m_options.onTapSpeaker)
            m_options.onTapSpeaker(segment, shown);
        return;
    }
    if (m_options.onTap)
        m_options.onTap(segment);
}
