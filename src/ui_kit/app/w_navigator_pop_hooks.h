#pragma once

#include <functional>

class QWidget;

// How kit views that offer a way back reach the app's navigator. Start-up wires both to the
// navigator that holds `context`; until then nothing can be popped.
class WNavigatorPopHooks {
public:
    static void setCanPop(std::function<bool(const QWidget* context)> canPop);
    static void setSafePop(std::function<void(QWidget* context)> safePop);

    // Whether the navigator holding `context` has a route above its first.
    static bool canPop(const QWidget* context);
    // Pops the top route of that navigator; nothing when there is nothing to pop.
    static void safePop(QWidget* context);

    static void reset();
};
