#pragma once

#include "data/models/notebook_model.h"
#include "data/models/source_model.h"

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class IAudioPlayer;
class SourceBriefClip;
class SourceContextMenu;
class TQuickOptionList;
class ViewAllButton;
class WGlobalKey;

// What the notebook page gives its source pane; rebuilt by the page as notes and sources change.
struct SourceDetailsBriefParams {
    bool isNotesEmpty = true;
    SourceModel source;
    NotebookModel notebook;
    std::function<void(const QString&)> onTapSuggestion;
    QMargins insets;
    bool hasNotes = false;
    QList<SourceModel> sources;
    bool embedded = false;
    // The key under which the pane's audio view registers in SourceSeekTargets; none leaves it
    // unregistered.
    QString seekKey;
};

// The source pane at the top of a notebook's content: a brief card of the first source, or of
// all sources, with its actions and the notebook's suggestions. Its content is kept within a
// height measured from the window so that the card and the suggestions fit.
class SourceDetailsBrief : public QWidget {
    Q_OBJECT
public:
    explicit SourceDetailsBrief(SourceDetailsBriefParams params, QWidget* parent = nullptr);
    ~SourceDetailsBrief() override;

    // New values from the page: the card keeps its id, its measurements and subscriptions.
    void setParams(SourceDetailsBriefParams params);
    const SourceDetailsBriefParams& params() const { return m_params; }


    const QString& cardId() const { return m_cardId; }
    double titleHeight() const { return m_titleHeight; }
    std::optional<double> suggestionTopGap() const { return m_suggestionTopGap; }
    std::optional<double> measuredContentMaxHeight() const { return m_sourceContentMaxHeight; }
    // The measured limit, else the fallback from the title height and the snippet.
    double sourceContentMaxHeight() const;
    // Re-measurements done so far (each one title height, then content limit).
    int measureCount() const { return m_measureCount; }

    // Parts as built now; nullptr when not shown.
    QWidget* card() const { return m_card; }
    QWidget* content() const { return m_content; }
    SourceBriefClip* contentArea() const { return m_clip; }
    QWidget* actionsRow() const { return m_actions; }
    ViewAllButton* viewAllButton() const { return m_viewAll; }
    QWidget* addButton() const { return m_add; }
    TQuickOptionList* suggestionRow() const { return m_suggestions; }
    SourceContextMenu* contextMenu() const { return m_menu; }
    IAudioPlayer* player() const { return m_player.get(); }

    // The card's action dispatcher: "edit", "copy", "export", "export_audio", "add", "share".
    void handleAction(const QString& id, bool withTimestamp = true, bool withWatermark = false);
    // Opens the source's details.
    void handleTap();
    // The title height, then the content limit, from the current layout.
    void remeasure();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void start();
    void end();
    void rebuild();
    void applyMeasures();
    void updateTitleHeight();
    void updateSourceContentMaxHeight();
    // The bottom edge, in window coordinates, of the area the page shows its content in (the
    // notebook page lays its bottom bar over that area's foot): the scrolling view around the card,
    // else the window's.
    double visibleBottom() const;
    void remeasureAfterFrame();
    void watchWindow();
    void syncPlayer();
    QWidget* buildSingleCard();
    QWidget* buildMultipleCard();
    QWidget* buildActions(QWidget* parent);

    SourceDetailsBriefParams m_params;
    QString m_cardId;
    double m_titleHeight = 0;
    std::optional<double> m_suggestionTopGap;
    std::optional<double> m_sourceContentMaxHeight;
    int m_measureCount = 0;
    bool m_firstFrameAsked = false;
    QPointer<QWidget> m_watchedWindow;
    std::unique_ptr<IAudioPlayer> m_player;
    QString m_playerKey;
    QString m_seekKey;

    QWidget* m_body = nullptr;
    QWidget* m_card = nullptr;
    QWidget* m_content = nullptr;
    SourceBriefClip* m_clip = nullptr;
    QWidget* m_actions = nullptr;
    ViewAllButton* m_viewAll = nullptr;
    QWidget* m_add = nullptr;
    QWidget* m_gap = nullptr;
    TQuickOptionList* m_suggestions = nullptr;
    SourceContextMenu* m_menu = nullptr;
};

// The brief card's content area: as tall as its content up to a limit, never scrolling; a cut
// content fades into the card colour over the lower quarter. A tap no inner control takes
// opens the details.
class SourceBriefClip : public QWidget {
    Q_OBJECT
public:
    SourceBriefClip(QWidget* content, double maxHeight, std::function<void()> onTap, QWidget* parent = nullptr);
    void setMaxHeight(double maxHeight);
    double maxHeight() const { return m_maxHeight; }
    // The content's own height at the current width.
    int contentHeight(int width) const;
    bool isCut() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeChild();

    QWidget* m_child;
    QWidget* m_fade;
    double m_maxHeight;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = -1;
};
