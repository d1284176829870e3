#pragma once

#include "notebooks/card/notebook_card_values.h"
#include "shell/services/notebook_services.h"

#include <QStringList>
#include <QWidget>

#include <memory>

class WContextMenu;
class TNotebookCardPanel;

// The card of one notebook in the home library: time and pin control, the title with the search
// term highlighted and a short body from the notebook's sources; the notebook's context menu
// outside selection mode and a check circle inside it. Everything comes from its parameters.
// A library shows thousands of them, so the common card is one painted panel: its texts and pin
// are drawn, not views; only the rarer parts (pictures, a PDF's cover, a video, the spinner, the
// check circle) are views of their own.
class TNotebookCard : public QWidget {
    Q_OBJECT
public:
    TNotebookCard(NotebookServices::NotebookCardParams params, QWidget* parent = nullptr);
    ~TNotebookCard() override;

    const NotebookCardValues& values() const { return m_values; }
    // The notebook's menu, made when first asked for (a secondary click, the menu key); null
    // where the card has none.
    WContextMenu* contextMenu() const;
    // Where the pin control lies in the card.
    QRect pinRect() const;
    // Whether the pin is held down now (drawn faded).
    bool pinPressed() const;
    // Null where the card has none.
    QWidget* checkCircle() const { return m_check; }
    QWidget* panel() const;
    // The lines drawn at the card's width: the time, the title (none without one) and a text body
    // (none for the other bodies).
    QStringList timeLines() const;
    QStringList titleLines() const;
    QStringList bodyLines() const;
    // How many times the card's texts were laid out (shaped) since it was made.
    int layoutsMade() const;

    static NotebookCardValues::Inputs inputsOf(const NotebookServices::NotebookCardParams& params);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // Return, Enter or Space opens the notebook, as a click on the card does.
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TNotebookCardPanel;

    QWidget* buildBody();
    QWidget* buildPictureStrip(const QList<NotebookCardPicture>& pictures, bool assets);
    QWidget* buildVideo();
    void act(const QString& id);
    int slotWidth() const;

    NotebookServices::NotebookCardParams m_params;
    NotebookCardValues m_values;
    mutable WContextMenu* m_menu = nullptr;
    QWidget* m_check = nullptr;
    QWidget* m_slot = nullptr;
    TNotebookCardPanel* m_panel = nullptr;
};
