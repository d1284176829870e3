#pragma once

#include "data/models/note_model.h"
#include "kit/theme/w_color.h"
#include "notebooks/content/t_note_card_values.h"
#include "ui_kit/controls/t_button.h"
#include "ui_kit/controls/w_context_menu.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;
class TExpansionTile;
class WText;
struct TodoModel;

// The card frame: a `TExpansionTile` whose header is the note's title. While the note is loading
// the header cannot toggle and a small spinner stands where the chevron goes; a change of the
// loading flag builds the frame again in its current open state.
class TNoteCardExpansionTile : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString title;
        WColor titleColor;
        bool loading = false;
        bool initiallyExpanded = false;
        QWidget* body = nullptr;
        QWidget* footer = nullptr;
        std::function<void(bool)> onExpansionChanged {};
    };
    explicit TNoteCardExpansionTile(Params params, QWidget* parent = nullptr);

    void setTitle(const QString& title, WColor color);
    void setLoading(bool loading);
    bool loading() const { return m_loading; }
    bool isExpanded() const;
    // The header's tap: opens or closes the card unless it is loading.
    void toggle();
    TExpansionTile* tile() const { return m_tile; }
    QWidget* spinner() const { return m_spinner; }

private:
    void build(bool expanded);

    bool m_loading;
    std::function<void(bool)> m_onExpansionChanged;
    QString m_titleText;
    WColor m_titleColor;
    WText* m_title = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_footer = nullptr;
    QWidget* m_spinner = nullptr;
    TExpansionTile* m_tile = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

// A footer text button: view more, or play all for short videos.
class TNoteCardTextButton : public TTextButton {
    Q_OBJECT
public:
    TNoteCardTextButton(const QString& text, std::function<void()> onTap, QWidget* parent = nullptr);
};

// A footer icon button: the medium icon button with a 15-unit symbol.
class TNoteCardActionButton : public TIconButton {
    Q_OBJECT
public:
    TNoteCardActionButton(const QString& symbol, std::function<void()> onTap, QWidget* parent = nullptr);
    const QString& symbol() const { return m_symbol; }

private:
    QString m_symbol;
};

// One note on the notebook page: title, a preview by the note's kind, a footer of view more,
// pin, export and copy, and a context menu. It does no work itself: every action leaves it as
// an id through `onAction`.
class TNoteCard : public QWidget {
    Q_OBJECT
public:
    struct Params {
        NoteModel note;
        bool expanded = false;
        std::function<void()> onTap {};
        std::function<void(bool)> onExpansionChanged {};
        std::function<void(const QString&)> onAction {};
        std::function<void(const QString&)> onLinkTap {};
        std::function<void(const TodoModel&, int)> onTodoToggle {};
    };
    explicit TNoteCard(Params params, QWidget* parent = nullptr);
    ~TNoteCard() override;

    // The host's rebuild with new inputs. The frame keeps its open state while the tile key stays
    // (see `TNoteCardValues::tileKey`); the Markdown preview is parsed again only when the text
    // changes, and a text that grows (a note being generated) is appended, at most once a frame.
    void setParams(Params params);

    // The note as the host gave it. The card's own copy decodes its content as it is drawn, so
    // it is never compared: an unchanged note given again must compare equal.
    const NoteModel& note() const { return m_given; }
    TNoteCardExpansionTile* frame() const { return m_frame; }
    WContextMenu* contextMenu() const { return m_menu; }
    // The Markdown preview (the app's Markdown view), none for other bodies.
    QWidget* markdownView() const;
    TNoteCardValues::Body bodyKind() const { return m_body; }
    QWidget* footerRow() const { return m_footerRow; }
    // How often the frame was built afresh.
    int frameBuilds() const { return m_frameBuilds; }

private:
    void buildFrame();
    void fillBody();
    void fillFooter();
    void rebuildMenu();

    Params m_params;
    NoteModel m_given;
    QString m_tileKey;
    TNoteCardValues::Body m_body = TNoteCardValues::Body::nothing;
    QVBoxLayout* m_layout = nullptr;
    TNoteCardExpansionTile* m_frame = nullptr;
    WContextMenu* m_menu = nullptr;
    QList<WContextMenuItemV2> m_menuItems;
    QWidget* m_bodyView = nullptr;
    QWidget* m_bodyHolder = nullptr;
    TNoteCardValues::Footer m_footerValues;
    QWidget* m_footerHolder = nullptr;
    QWidget* m_footerRow = nullptr;
    QPointer<QWidget> m_markdown;
    int m_frameBuilds = 0;
};
