#pragma once

class QLayout;

// Views of the home page that rebuild part of themselves while on screen: the widgets just added
// to `layout` take their places and show at once, so the frame that no longer paints what they
// replace already paints them (Qt would show them one event later). Nothing happens while the
// layout's widget is not shown; widgets hidden on purpose stay hidden.
void homeShowAddedNow(QLayout* layout);
