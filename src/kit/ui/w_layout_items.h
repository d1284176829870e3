#pragma once

class QLayout;
class QWidget;

// Empties the layout of a view that rebuilds its content.
class WLayoutItems {
public:
    // What becomes of the widgets the layout held.
    enum class Widgets {
        // Deleted when control returns to the event loop: one of them may be handling the
        // event that asked for the rebuild.
        deleteLater,
        deleteNow,
        // Left to their parent, to be laid out again or deleted by their owner.
        keep,
    };
    struct ClearOptions {
        Widgets widgets = Widgets::deleteLater;
        // Hidden at once, so nothing paints them while they wait for deletion.
        bool hide = false;
        // Taken off their parent at once, so a lookup among its children no longer finds them.
        bool unparent = false;
        // Their object names cleared, so a lookup by name finds only the new content.
        bool unname = false;
        // A widget the caller lays out again: taken out of the layout and otherwise left alone.
        const QWidget* keep = nullptr;
    };

    // Takes every item out of `layout` and deletes it: spacers go, nested layouts are emptied
    // the same way and deleted, widgets are treated as `options` says.
    static void clear(QLayout* layout, const ClearOptions& options);
    static void clear(QLayout* layout);
    // Empties the holder's layout and adds `child` to it (nothing when null).
    static void replace(QWidget* holder, QWidget* child, const ClearOptions& options);
    static void replace(QWidget* holder, QWidget* child);
};
